#include "TPlayerPanel.h"

#include "PaneControls.h"
#include "TMaintPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace jk::app {

TPlayerPanel::TPlayerPanel(QWidget* parent) : QFrame(parent) {
    setObjectName("PlayerPnl");
    setFixedHeight(150);
    auto* player_layout = new QHBoxLayout(this);
    player_layout->setContentsMargins(6, 6, 6, 6);
    auto* titles = new QVBoxLayout();
    ArtistTitle = new QLabel(this);
    ArtistTitle->setObjectName("ArtistTitle");
    AlbumTitle = new QLabel(this);
    AlbumTitle->setObjectName("AlbumTitle");
    TrackTitle = new QLabel(this);
    TrackTitle->setObjectName("TrackTitle");
    ShortMsg = new QLabel(this);
    ShortMsg->setObjectName("ShortMsg");
    for (QLabel* label : {ArtistTitle, AlbumTitle, TrackTitle, ShortMsg}) {
        label->setMinimumWidth(220);
        titles->addWidget(label);
    }
    auto* buttons = new QHBoxLayout();
    PowerBtn = MakeButton("PowerBtn", tr("Power"), this);
    PowerBtn->setToolTip(tr("Close Jukora"));
    OpenMaintPanelBtn = MakeButton("OpenMaintPanelBtn", tr("Tools"), this);
    OpenMaintPanelBtn->setToolTip(tr("Show or hide the maintenance buttons"));
    buttons->addWidget(PowerBtn);
    buttons->addWidget(OpenMaintPanelBtn);
    buttons->addStretch();
    titles->addLayout(buttons);
    player_layout->addLayout(titles);
    VisualPanel1 = MakePanel("VisualPanel1", this);
    VisualPanel2 = MakePanel("VisualPanel2", this);
    VisualPanel3 = MakePanel("VisualPanel3", this);
    VisualPanel4 = MakePanel("VisualPanel4", this);
    for (QFrame* visual : {VisualPanel1, VisualPanel2, VisualPanel3, VisualPanel4}) {
        visual->setFrameShape(QFrame::StyledPanel);
        visual->setMinimumWidth(150);
        player_layout->addWidget(visual, 1);
    }
    MaintBtnPnl = new TMaintPanel(this);
}

void TPlayerPanel::ArrangeVisuals(int window_width) {
    VisualPanel2->setVisible(window_width > 799);
    VisualPanel3->setVisible(window_width > 1023);
    VisualPanel4->setVisible(window_width > 1151);
    if (MaintBtnPnl->isVisible()) {
        MaintBtnPnl->setGeometry(VisualPanel1->geometry());
    }
}

void TPlayerPanel::SetMaintPanelOpen(bool open) {
    if (open) {
        MaintBtnPnl->setGeometry(VisualPanel1->geometry());
        MaintBtnPnl->show();
        MaintBtnPnl->raise();
    } else {
        MaintBtnPnl->hide();
    }
}

} // namespace jk::app
