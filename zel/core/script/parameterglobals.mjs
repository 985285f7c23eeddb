// Gives the function that publishes one parameter global on `global`, over the engine's readers.
// A global's reference gets, on its first read, its own Symbol.toPrimitive in the order of the
// ordinary conversion: a string hint asks toString first, any other the value, which the
// parameter's reader gives (with toString's text for a value that is no primitive).
export function publisher(global, readers) {
    return function (par, handle) {
        let quick = false;
        Object.defineProperty(global, par.name, {
            get() {
                if (!quick) {
                    quick = true;
                    const reader = readers.reader(handle);
                    Object.defineProperty(par, Symbol.toPrimitive, {
                        value(hint) { return hint === 'string' ? par.toString() : reader.value; }
                    });
                }
                return par;
            },
            set(value) { par.value = value },
            enumerable: true,
            configurable: true
        });
    };
}
