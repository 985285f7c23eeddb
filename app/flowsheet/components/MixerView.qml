import QtQuick
import app.flowsheet

// A mixer: a frame, the triangles of its three feeds, its reactor outlet and its bypass, lit
// while flow passes them, and their names. Drawn in the mixer's own 160 x 80 units.
ComponentView {
    id: view

    onPaint: {
        const ctx = getContext("2d");
        const text = palette.text;
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.clearRect(0, 0, width, height);
        ctx.scale(symbol.clearScale, symbol.clearScale);

        ctx.beginPath();
        ctx.rect(1, 1, 158, 78);
        ctx.strokeStyle = text;
        ctx.lineWidth = 1.529320;
        ctx.miterLimit = 4;
        ctx.stroke();

        // Filled, then stroked open: the stroke covers two of the three sides.
        const triangles = [
            [0, [40, 7], [34, 2], [46, 2]],       // F1
            [1, [7, 40], [2, 34], [2, 46]],       // F2
            [2, [40, 73], [34, 78], [46, 78]],    // F3
            [4, [126, 73], [114, 73], [120, 78]], // Bypass
            [3, [153, 46], [153, 34], [158, 40]]  // Reactor
        ];
        ctx.lineWidth = 1.5;
        ctx.lineCap = "butt";
        ctx.lineJoin = "miter";
        ctx.miterLimit = 4;
        for (const t of triangles) {
            const color = symbol.activeArea[t[0]] === true ? FlowSheet.blue : text;
            ctx.beginPath();
            ctx.moveTo(t[1][0], t[1][1]);
            ctx.lineTo(t[2][0], t[2][1]);
            ctx.lineTo(t[3][0], t[3][1]);
            ctx.fillStyle = color;
            ctx.strokeStyle = color;
            ctx.fill();
            ctx.stroke();
        }

        ctx.fillStyle = text;
        ctx.font = "normal normal 13.3333px sans-serif";
        ctx.textAlign = "start";
        ctx.textBaseline = "alphabetic";
        ctx.fillText("F1", 32.075489, 19.172380);
        ctx.fillText("F2", 8.873189, 44.991482);
        ctx.fillText("F3", 32.141773, 70.757195);
        ctx.fillText("Reactor", 98.275703, 44.034309);
        ctx.fillText("Bypass", 95.444504, 68.445076);
    }
}
