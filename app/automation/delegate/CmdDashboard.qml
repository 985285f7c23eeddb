import QtQuick
import FusionTweaks
import app.components
import app.icons

// Shows the dashboard of the stored name. A name that matches no dashboard is kept as typed: it
// matters only when the program runs.
StatementSimple {
    id: cmdDashboard

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.tune
    }
    Label {
        text: "SHOW DASHBOARD"
    }
    ObjectNameSelector {
        objectName: "dashboardField"
        target: cmdDashboard.statement ? cmdDashboard.statement.parameters : null
        property: "dashboard"
        type: "Dashboard"
        icon: MaterialSymbols.dashboard
    }
}
