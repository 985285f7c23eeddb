import QtQuick
import FusionTweaks
import app.components
import app.icons
import app.propertyeditor

// Shows the dashboard of the stored name as a popup with the chosen buttons and waits for the
// answer; a rejecting answer stops the program.
StatementSimple {
    id: cmdDashboardPopup

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.tune
    }
    Label {
        text: "POPUP DASHBOARD"
    }
    ObjectNameSelector {
        objectName: "dashboardField"
        target: cmdDashboardPopup.statement ? cmdDashboardPopup.statement.parameters : null
        property: "dashboard"
        type: "Dashboard"
        icon: MaterialSymbols.dashboard
    }
    Label {
        text: "BUTTONS"
    }
    // A pick does not mark the project itself: the change check of the saved programs finds it.
    EditEnumComboBox {
        objectName: "buttonsBox"
        target: cmdDashboardPopup.statement ? cmdDashboardPopup.statement.parameters : null
        property: "popupMode"
        enumType: "zel::Statement::PopupMode"
    }
}
