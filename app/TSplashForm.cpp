/*
 * Builds the start-up splash window: a frameless, always-on-top top-level widget of centred labels
 * for the program name in large bold type, a fixed subtitle, the version and build, and a loading
 * line.
 */
#include "TSplashForm.h"

#include <QLabel>
#include <QVBoxLayout>

namespace jk::app {

TSplashForm::TSplashForm(const QString& program_name, const QString& version, const QString& build)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("SplashForm");
    setStyleSheet("background: #1c1f24; color: #a6cbf0;");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    auto* title = new QLabel(program_name, this);
    title->setObjectName("SplashTitle");
    QFont font = title->font();
    font.setPointSize(28);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    auto* subtitle = new QLabel(tr("Music manager and jukebox"), this);
    subtitle->setAlignment(Qt::AlignCenter);
    auto* version_label = new QLabel(tr("Version %1  Build %2").arg(version, build), this);
    version_label->setObjectName("SplashVersion");
    version_label->setAlignment(Qt::AlignCenter);
    auto* loading = new QLabel(tr("Loading ..."), this);
    loading->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addSpacing(12);
    layout->addWidget(version_label);
    layout->addWidget(loading);
    // The size is fixed at the layout's preferred size but never below 360 by 200 px, so short
    // texts still give a sizeable window.
    setFixedSize(sizeHint().expandedTo(QSize(360, 200)));
}

} // namespace jk::app
