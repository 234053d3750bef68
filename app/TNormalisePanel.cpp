/*
 * Builds the normalisation panel hidden; Refresh then either hides it or fills its labels with the
 * scanner's artist, album, track, files left and time left and shows it. The cancel callback runs
 * from the Cancel button, and the click callback runs on mouse releases that reach the frame.
 */
#include "TNormalisePanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace jk::app {

TNormalisePanel::TNormalisePanel(std::function<void()> cancel, std::function<void()> click,
                                 QWidget* parent)
    : QFrame(parent), click_(std::move(click)) {
    setObjectName("NormalisePnl");
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setStyleSheet("QFrame#NormalisePnl { background-color: #2b2f36; border: 1px solid #a6cbf0; }"
                  "QLabel { color: #a6cbf0; }");
    auto* layout = new QGridLayout(this);
    ArtistLbl = new QLabel(this);
    AlbumLbl = new QLabel(this);
    TrackLbl = new QLabel(this);
    FilesLeftLbl = new QLabel(this);
    TimeLeftLbl = new QLabel(this);
    CancelBtn = new QPushButton(tr("Cancel"), this);
    CancelBtn->setObjectName("NormaliseCancelBtn");
    auto* title = new QLabel(tr("Scanning for normalization"), this);
    layout->addWidget(title, 0, 0, 1, 2);
    layout->addWidget(ArtistLbl, 1, 0, 1, 2);
    layout->addWidget(AlbumLbl, 2, 0, 1, 2);
    layout->addWidget(TrackLbl, 3, 0, 1, 2);
    layout->addWidget(FilesLeftLbl, 4, 0);
    layout->addWidget(TimeLeftLbl, 4, 1);
    layout->addWidget(CancelBtn, 5, 1, Qt::AlignRight);
    // The cancel function is moved into the lambda and checked before each call, so an empty
    // function makes the button do nothing instead of throwing std::bad_function_call.
    connect(CancelBtn, &QPushButton::clicked, this, [cancel = std::move(cancel)] {
        if (cancel) {
            cancel();
        }
    });
    hide();
}

void TNormalisePanel::Refresh(const jukebox::NormalisationPanel& panel) {
    if (!panel.visible) {
        hide();
        return;
    }
    ArtistLbl->setText(QString::fromStdString(panel.album_artist));
    AlbumLbl->setText(QString::fromStdString(panel.album_title));
    TrackLbl->setText(QString::fromStdString(panel.track));
    FilesLeftLbl->setText(tr("Files left: %1").arg(panel.files_left));
    TimeLeftLbl->setText(tr("Time left: %1").arg(QString::fromStdString(panel.time_left)));
    // The panel is resized to fit the new texts before it is shown, so long names are not cut off.
    // Raise keeps it above the sibling widgets it overlaps.
    adjustSize();
    show();
    raise();
}

void TNormalisePanel::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first, then the click callback fires for a release of any mouse
    // button.
    QFrame::mouseReleaseEvent(event);
    if (click_) {
        click_();
    }
}

} // namespace jk::app
