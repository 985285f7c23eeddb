import QtQuick
import app.flowsheet

// A nested sheet: a framed area with one triangle and name per connection label, pointing in
// for the sheet's inputs and out for its outputs, lit while flow passes that connection.
ComponentView {
    id: view

    onPaint: {
        const ctx = getContext("2d");
        const text = palette.text;
        const w = symbol.width;
        const h = symbol.height;
        const scale = symbol.clearScale;
        // The model measures label places at scale 1; the connection points follow the scale.
        const along = v => Math.sign(v) * Math.round(Math.abs(v * scale));

        ctx.clearRect(0, 0, width, height);
        ctx.fillStyle = palette.base;
        ctx.fillRect(0, 0, width, height);
        ctx.lineWidth = 2;
        ctx.strokeStyle = text;
        ctx.strokeRect(0, 0, w, h);

        const labels = symbol.component instanceof Sheet ? symbol.component.labels : [];
        let nameX = 0;
        let nameY = 0;
        for (let i = 0; i < labels.length; ++i) {
            const label = labels[i];
            const x = along(label.labelLocation.x);
            const y = along(label.labelLocation.y);
            // Tip and base distances from the edge: inputs point in, outputs out.
            const tip = label.input ? 10 : 2;
            const base = label.input ? 2 : 10;
            ctx.beginPath();
            ctx.fillStyle = symbol.activeArea[i] === true ? FlowSheet.blue : text;
            ctx.lineWidth = 1.5;
            switch (label.direction) {
            case Angles.Left:
                ctx.moveTo(tip, y);
                ctx.lineTo(base, y + 8);
                ctx.lineTo(base, y - 8);
                nameX = 13;
                nameY = y + 4;
                ctx.textAlign = "left";
                break;
            case Angles.Right:
                ctx.moveTo(w - tip, y);
                ctx.lineTo(w - base, y + 8);
                ctx.lineTo(w - base, y - 8);
                nameX = w - 13;
                nameY = y + 4;
                ctx.textAlign = "right";
                break;
            case Angles.Up:
                ctx.moveTo(x, tip);
                ctx.lineTo(x + 8, base);
                ctx.lineTo(x - 8, base);
                nameX = x;
                nameY = 24;
                ctx.textAlign = "center";
                break;
            case Angles.Down:
                ctx.moveTo(x, h - tip);
                ctx.lineTo(x + 8, h - base);
                ctx.lineTo(x - 8, h - base);
                nameX = x;
                nameY = h - 12;
                ctx.textAlign = "center";
                break;
            default:
                break;
            }
            ctx.fill();
            ctx.fillStyle = text;
            // Where Arial is missing, "12px Arial" alone would fall back to a 10 px font.
            ctx.font = "12px Arial, sans-serif";
            ctx.fillText(label.labelName, nameX, nameY);
        }
    }
}
