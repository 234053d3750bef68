/*
 * Builds the maintenance panel as a grid of ten push buttons, two to a row. Three of them are
 * handed out through public pointers so other code can wire them, and every other button is
 * disabled. The panel starts hidden.
 */
#include "TMaintPanel.h"

#include "PaneControls.h"

#include <QGridLayout>
#include <QPushButton>

namespace jk::app {

TMaintPanel::TMaintPanel(QWidget* parent) : QFrame(parent) {
    setObjectName("MaintBtnPnl");
    auto* maint_layout = new QGridLayout(this);
    maint_layout->setContentsMargins(2, 2, 2, 2);
    maint_layout->setSpacing(2);
    struct MaintButton {
        const char* name;
        const char* caption;
    };
    const MaintButton maint_buttons[] = {
        {"HelpGuideBtn", "Help Guide"}, {"SettingsBtn", "Settings"},  {"CustomizeBtn", "Customize"},
        {"CDRipperBtn", "CD Ripper"},   {"SearchBtn", "Search"},      {"DatabaseBtn", "Database"},
        {"EventLogBtn", "Event Log"},   {"LoadSkinBtn", "Load Skin"}, {"SetWidthBtn", "Set Width"},
        {"DSPPluginBtn", "DSP Plugin"},
    };
    int index = 0;
    for (const auto& b : maint_buttons) {
        QPushButton* button = MakeButton(b.name, tr(b.caption), this);
        // The buttons are told apart by object name. A name that is none of the three handed out
        // leaves its button disabled.
        const QString name(b.name);
        if (name == "EventLogBtn") {
            EventLogBtn = button;
        } else if (name == "SearchBtn") {
            SearchBtn = button;
        } else if (name == "HelpGuideBtn") {
            HelpGuideBtn = button;
        } else {
            // These open windows that this version does not have yet.
            button->setEnabled(false);
        }
        // Row is index / 2 and column is index % 2. For example, the fifth entry (index 4,
        // "SearchBtn") goes to row 2, column 0.
        maint_layout->addWidget(button, index / 2, index % 2);
        ++index;
    }
    // Parked out of sight until the tools button opens it.
    hide();
}

} // namespace jk::app
