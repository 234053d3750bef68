/*
 * Builds the player panel as one row: the deck (titles, time display, track position slider and
 * transport buttons), the volume strip with its level gauges, then four visual slots. The slots
 * hold the meters and spectrum, the equaliser, and the pitch and A-B loop controls; this file adds
 * no controls to the fourth. ConnectEvents forwards user input to a PlayerPanelActions object
 * whenever actions_ is set. The Set methods push the player's state back into the controls,
 * blocking slider signals so that these updates do not come back as user changes. ArrangeVisuals
 * hides slots as the window narrows and re-places the maintenance panel that floats over the first
 * slot.
 */
#include "TPlayerPanel.h"

#include "PaneControls.h"
#include "PlayerPanelActions.h"
#include "ProgramColours.h"
#include "TLamp.h"
#include "TLedTime.h"
#include "TLevelBar.h"
#include "TMaintPanel.h"
#include "TMarquee.h"
#include "TPlayerButton.h"
#include "TSpectrum.h"
#include "TVolumeSlider.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace jk::app {

namespace {

// A click on a slider's groove puts the thumb there at once instead of stepping a page.
class JumpingSliderStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion style it is given, so that style lives as long as
    // this proxy.
    JumpingSliderStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        // With left and middle in this hint, a click of either button on the groove jumps to the
        // position. Every other hint comes from Fusion.
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons) {
            return Qt::LeftButton | Qt::MiddleButton;
        }
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// These are the object names of the ten band sliders, indexed by tag. kEqLabels holds the matching
// captions; in the tooltips "k" is replaced by "000", so "16k" reads "16000 Hz".
constexpr const char* kEqNames[TPlayerPanel::kEqBands] = {
    "MasterEq01Sldr", "MasterEq02Sldr", "MasterEq03Sldr", "MasterEq04Sldr", "MasterEq05Sldr",
    "MasterEq06Sldr", "MasterEq07Sldr", "MasterEq08Sldr", "MasterEq09Sldr", "MasterEq10Sldr"};
constexpr const char* kEqLabels[TPlayerPanel::kEqBands] = {"32", "63", "125", "250", "500",
                                                           "1k", "2k", "4k",  "8k",  "16k"};

// A small caption over a group of controls.
QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont small = label->font();
    // Captions use 80 % of the default point size, in bold and in the disabled text colour.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    small.setBold(true);
    label->setFont(small);
    label->setStyleSheet(QString("color: %1;").arg(colours::kDisabledText));
    return label;
}

QLabel* SmallLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    if (name != nullptr) {
        label->setObjectName(name);
    }
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    return label;
}

// Any button other than right or middle, including Qt::NoButton, maps to Left.
PanelButton ToPanelButton(Qt::MouseButton button) {
    if (button == Qt::RightButton) {
        return PanelButton::Right;
    }
    return button == Qt::MiddleButton ? PanelButton::Middle : PanelButton::Left;
}

constexpr int kButtonHeight = 27;
constexpr int kTransportWidth = 34;

} // namespace

TPlayerPanel::TPlayerPanel(QWidget* parent) : QFrame(parent) {
    setObjectName("PlayerPnl");
    setFixedHeight(150);
    // One style object serves every slider that gets it below. QWidget::setStyle does not take
    // ownership, so the style is parented to the panel to be deleted with it.
    auto* style = new JumpingSliderStyle();
    style->setParent(this);

    auto* player_layout = new QHBoxLayout(this);
    player_layout->setContentsMargins(6, 5, 6, 5);
    player_layout->setSpacing(6);
    // The order of these adds is the order from left to right: deck, volume strip, then the four
    // slots.
    player_layout->addWidget(BuildDeck());
    player_layout->addLayout(BuildVolume());
    VisualPanel1 = MakePanel("VisualPanel1", this);
    VisualPanel2 = MakePanel("VisualPanel2", this);
    VisualPanel3 = MakePanel("VisualPanel3", this);
    VisualPanel4 = MakePanel("VisualPanel4", this);
    for (QFrame* visual : {VisualPanel1, VisualPanel2, VisualPanel3, VisualPanel4}) {
        visual->setFrameShape(QFrame::StyledPanel);
        visual->setMinimumWidth(150);
        // The equaliser's ten bands want more room than the others.
        player_layout->addWidget(visual, visual == VisualPanel2 ? 3 : 2);
    }
    // Each Build step fills a slot created just above. The sliders' style is set afterwards
    // because those slider members exist only once the Build steps have run.
    BuildMeters();
    BuildEqualiser();
    BuildPitchAndLoop();
    for (QSlider* slider : MasterEqSldrs) {
        slider->setStyle(style);
    }
    TrackPosSldr->setStyle(style);
    MasterPitchSldr->setStyle(style);
    // The maintenance panel is a child of this panel but in no layout, so SetMaintPanelOpen can
    // lay it over the visual slots.
    MaintBtnPnl = new TMaintPanel(this);
    // ConnectEvents comes last because it wires every control built above.
    ConnectEvents();
}

QWidget* TPlayerPanel::BuildDeck() {
    auto* deck = new QVBoxLayout();
    deck->setSpacing(3);
    auto* top = new QHBoxLayout();
    top->setSpacing(6);

    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    ArtistTitle = new TMarquee("ArtistTitle", this);
    AlbumTitle = new TMarquee("AlbumTitle", this);
    TrackTitle = new TMarquee("TrackTitle", this);
    QFont track_font = TrackTitle->font();
    track_font.setBold(true);
    TrackTitle->setFont(track_font);
    ShortMsg = new QLabel(this);
    ShortMsg->setObjectName("ShortMsg");
    for (QWidget* line : {static_cast<QWidget*>(ArtistTitle), static_cast<QWidget*>(AlbumTitle),
                          static_cast<QWidget*>(TrackTitle), static_cast<QWidget*>(ShortMsg)}) {
        // Each title line keeps at least 200 px, and the titles column takes the deck's spare
        // width (stretch 1).
        line->setMinimumWidth(200);
        titles->addWidget(line);
    }
    top->addLayout(titles, 1);

    // The time display with the track's format, the play timer's lamp, power and tools.
    auto* time_block = new QVBoxLayout();
    time_block->setSpacing(2);
    TimePanel = new TLedTime("TimePanel", this);
    TimePanel->setFixedSize(136, 34);
    time_block->addWidget(TimePanel);
    auto* format = new QHBoxLayout();
    format->setSpacing(4);
    ModeLbl = SmallLabel("ModeLbl", tr("Mode"), this);
    ModeLbl->setToolTip(tr("Channel mode of the playing track"));
    Timer_LED = new TLamp("Timer_LED", this);
    Timer_LED->SetCaption(tr("TIMER"));
    Timer_LED->setFixedSize(44, 14);
    QFont lamp_font = Timer_LED->font();
    lamp_font.setPointSizeF(lamp_font.pointSizeF() * 0.7);
    Timer_LED->setFont(lamp_font);
    Timer_LED->setToolTip(tr("Play timer"));
    format->addWidget(ModeLbl, 1);
    format->addWidget(Timer_LED);
    time_block->addLayout(format);
    auto* rates = new QHBoxLayout();
    rates->setSpacing(2);
    SampleRateLbl = SmallLabel("SampleRateLbl", "0", this);
    SampleRateLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SampleRateLbl->setToolTip(tr("Sample rate (kHz)"));
    BitRateLbl = SmallLabel("BitRateLbl", "0", this);
    BitRateLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    BitRateLbl->setToolTip(tr("Bit rate (kbit/s)"));
    rates->addWidget(SampleRateLbl, 1);
    rates->addWidget(SmallLabel(nullptr, tr("kHz"), this));
    rates->addSpacing(6);
    rates->addWidget(BitRateLbl, 1);
    rates->addWidget(SmallLabel(nullptr, tr("kbps"), this));
    time_block->addLayout(rates);
    auto* program = new QHBoxLayout();
    program->setSpacing(3);
    PowerBtn = new TPlayerButton("PowerBtn", TPlayerButton::Glyph::Power, QString(), this);
    PowerBtn->setToolTip(tr("Close Jukora"));
    PowerBtn->setFixedSize(30, 22);
    OpenMaintPanelBtn = MakeButton("OpenMaintPanelBtn", tr("Tools"), this);
    OpenMaintPanelBtn->setToolTip(tr("Show or hide the maintenance buttons"));
    OpenMaintPanelBtn->setFixedHeight(22);
    program->addStretch();
    program->addWidget(PowerBtn);
    program->addWidget(OpenMaintPanelBtn);
    time_block->addLayout(program);
    time_block->addStretch();
    top->addLayout(time_block);
    deck->addLayout(top);

    TrackPosSldr = new QSlider(Qt::Horizontal, this);
    TrackPosSldr->setObjectName("TrackPosSldr");
    TrackPosSldr->setFocusPolicy(Qt::NoFocus);
    // The range stays 0..0 until SetPositionRange gives the track's length.
    TrackPosSldr->setRange(0, 0);
    deck->addWidget(TrackPosSldr);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(3);
    // The helper makes a fixed-size symbol button, adds it to the row in call order and attaches
    // its lamp. It returns both so that std::tie can fill the button and lamp members on one line.
    const auto transport = [this, buttons](const char* name, TPlayerButton::Glyph glyph,
                                           const char* lamp, const QString& tip) {
        auto* button = new TPlayerButton(name, glyph, QString(), this);
        button->setFixedSize(kTransportWidth, kButtonHeight);
        button->setToolTip(tip);
        buttons->addWidget(button);
        return std::make_pair(button, button->AttachLamp(lamp));
    };
    using Glyph = TPlayerButton::Glyph;
    // The call order sets the row's order: Previous, Play, Pause, Stop, Next, a gap, Shuffle,
    // Repeat, a gap, then the crossfade button and its wider lamp.
    std::tie(PrevBtn, Prev_LED) = transport("PrevBtn", Glyph::Previous, "Prev_LED", tr("Previous"));
    std::tie(PlayBtn, Play_LED) = transport("PlayBtn", Glyph::Play, "Play_LED", tr("Play"));
    std::tie(PauseBtn, Pause_LED) = transport("PauseBtn", Glyph::Pause, "Pause_LED", tr("Pause"));
    std::tie(StopBtn, Stop_LED) = transport("StopBtn", Glyph::Stop, "Stop_LED",
                                            tr("Stop (right click: stop at the end of the track)"));
    std::tie(NextBtn, Next_LED) = transport("NextBtn", Glyph::Next, "Next_LED", tr("Next"));
    buttons->addSpacing(8);
    std::tie(ShuffleBtn, Shuffle_LED) =
        transport("ShuffleBtn", Glyph::Shuffle, "Shuffle_LED", tr("Shuffle"));
    std::tie(RepeatBtn, Repeat_LED) =
        transport("RepeatBtn", Glyph::Repeat, "Repeat_LED", tr("Repeat"));
    buttons->addSpacing(8);
    XFadeBtn = new TPlayerButton("XFadeBtn", Glyph::XFade, QString(), this);
    XFadeBtn->setFixedSize(kTransportWidth, kButtonHeight);
    XFadeBtn->setToolTip(tr("End of track: play on, delay, autostop or crossfade"));
    buttons->addWidget(XFadeBtn);
    XFade_LED = new TLamp("XFade_LED", this);
    XFade_LED->setFixedSize(66, 16);
    // The crossfade lamp reuses the reduced font built for the timer lamp.
    XFade_LED->setFont(lamp_font);
    buttons->addWidget(XFade_LED);
    buttons->addStretch();
    deck->addLayout(buttons);
    deck->addStretch();
    // This needs XFade_LED, created just above, and gives it the caption, colour and tooltip of
    // look 0.
    SetXFadeLook(0);

    // A fixed width, so that the visual slots get what the window has to spare.
    auto* holder = new QWidget(this);
    holder->setObjectName("PlayerDeck");
    deck->setContentsMargins(0, 0, 0, 0);
    holder->setLayout(deck);
    // The holder is 396 px wide.
    holder->setFixedWidth(396);
    return holder;
}

QLayout* TPlayerPanel::BuildVolume() {
    auto* strip = new QVBoxLayout();
    strip->setSpacing(2);
    auto* caption = Caption(tr("VOL"), this);
    caption->setAlignment(Qt::AlignCenter);
    strip->addWidget(caption);
    auto* row = new QHBoxLayout();
    row->setSpacing(2);
    LAudioLevelGauge = new TLevelBar("LAudioLevelGauge", TLevelBar::Kind::Gauge, this);
    RAudioLevelGauge = new TLevelBar("RAudioLevelGauge", TLevelBar::Kind::Gauge, this);
    LAudioLevelGauge->setToolTip(tr("Left level (red mark: overload)"));
    RAudioLevelGauge->setToolTip(tr("Right level (red mark: overload)"));
    // The row reads left gauge, volume slider, right gauge.
    MasterVolumeSldr = new TVolumeSlider("MasterVolumeSldr", this);
    MasterVolumeSldr->setToolTip(tr("Volume (right button: the other volume control)"));
    row->addWidget(LAudioLevelGauge);
    row->addWidget(MasterVolumeSldr);
    row->addWidget(RAudioLevelGauge);
    strip->addLayout(row, 1);
    return strip;
}

void TPlayerPanel::BuildMeters() {
    auto* layout = new QVBoxLayout(VisualPanel1);
    layout->setContentsMargins(5, 4, 5, 4);
    layout->setSpacing(2);
    LMeter = new TLevelBar("LMeter", TLevelBar::Kind::Meter, VisualPanel1);
    RMeter = new TLevelBar("RMeter", TLevelBar::Kind::Meter, VisualPanel1);
    // Each meter row has a fixed 8-px side caption, and the meter takes the rest of the width.
    for (auto [meter, side] : {std::pair{LMeter, "L"}, std::pair{RMeter, "R"}}) {
        auto* row = new QHBoxLayout();
        row->setSpacing(3);
        auto* label = Caption(side, VisualPanel1);
        label->setFixedWidth(8);
        row->addWidget(label);
        row->addWidget(meter, 1);
        layout->addLayout(row);
    }
    Spectrum = new TSpectrum("Spectrum", VisualPanel1);
    Spectrum->setToolTip(tr("Spectrum (right click: lines or bars)"));
    // The spectrum has stretch 1, so it takes the height left under the two meter rows.
    layout->addWidget(Spectrum, 1);
}

void TPlayerPanel::BuildEqualiser() {
    auto* slot = new QVBoxLayout(VisualPanel2);
    slot->setContentsMargins(0, 0, 0, 0);
    MasterEqPnl = MakePanel("MasterEqPnl", VisualPanel2);
    slot->addWidget(MasterEqPnl);
    auto* layout = new QVBoxLayout(MasterEqPnl);
    layout->setContentsMargins(4, 3, 4, 2);
    layout->setSpacing(1);
    auto* header = new QHBoxLayout();
    header->addWidget(Caption(tr("EQUALISER"), MasterEqPnl));
    header->addStretch();
    ResetMasterEqBtn = MakeButton("ResetMasterEqBtn", tr("Reset"), MasterEqPnl);
    ResetMasterEqBtn->setFixedHeight(20);
    ResetMasterEqBtn->setToolTip(tr("All bands to 0, or back to the curve before"));
    header->addWidget(ResetMasterEqBtn);
    layout->addLayout(header);
    auto* bands = new QGridLayout();
    bands->setHorizontalSpacing(0);
    bands->setVerticalSpacing(0);
    // tag is the band index 0..9. It is kept in the slider's "tag" property and captured by the
    // band's connection in ConnectEvents.
    for (int tag = 0; tag < kEqBands; ++tag) {
        auto* slider = new QSlider(Qt::Vertical, MasterEqPnl);
        slider->setObjectName(kEqNames[tag]);
        slider->setProperty("tag", tag);
        // Each band moves in whole steps from -8 to 8.
        slider->setRange(-8, 8);
        slider->setFocusPolicy(Qt::NoFocus);
        slider->setToolTip(tr("%1 Hz (Ctrl or the middle button: every band)")
                               .arg(QString(kEqLabels[tag]).replace("k", "000")));
        // The panel watches each band slider's mouse and wheel events, so eventFilter can note
        // Ctrl and the middle button before the slider reports its change.
        slider->installEventFilter(this);
        MasterEqSldrs[tag] = slider;
        bands->addWidget(slider, 0, tag, Qt::AlignHCenter);
        auto* label = SmallLabel(nullptr, kEqLabels[tag], MasterEqPnl);
        QFont tiny = label->font();
        tiny.setPointSizeF(tiny.pointSizeF() * 0.8);
        label->setFont(tiny);
        label->setAlignment(Qt::AlignCenter);
        bands->addWidget(label, 1, tag);
        bands->setColumnStretch(tag, 1);
    }
    // Row 0 holds the sliders and takes the height; the frequency labels keep their natural size.
    bands->setRowStretch(0, 1);
    layout->addLayout(bands, 1);
}

void TPlayerPanel::BuildPitchAndLoop() {
    auto* slot = new QHBoxLayout(VisualPanel3);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);

    MasterPitchPnl = MakePanel("MasterPitchPnl", VisualPanel3);
    auto* pitch = new QVBoxLayout(MasterPitchPnl);
    pitch->setContentsMargins(4, 3, 2, 3);
    pitch->setSpacing(1);
    pitch->addWidget(Caption(tr("PITCH"), MasterPitchPnl), 0, Qt::AlignHCenter);
    PitchValueLbl = SmallLabel("PitchValueLbl", "0", MasterPitchPnl);
    PitchValueLbl->setAlignment(Qt::AlignCenter);
    pitch->addWidget(PitchValueLbl);
    MasterPitchSldr = new QSlider(Qt::Vertical, MasterPitchPnl);
    MasterPitchSldr->setObjectName("MasterPitchSldr");
    // The pitch runs from -30 to 30 percent.
    MasterPitchSldr->setRange(-30, 30);
    MasterPitchSldr->setFocusPolicy(Qt::NoFocus);
    MasterPitchSldr->setToolTip(tr("Pitch, in percent"));
    pitch->addWidget(MasterPitchSldr, 1, Qt::AlignHCenter);
    ResetPitchBtn = MakeButton("ResetPitchBtn", tr("Reset"), MasterPitchPnl);
    ResetPitchBtn->setFixedHeight(20);
    ResetPitchBtn->setToolTip(tr("Pitch back to normal"));
    pitch->addWidget(ResetPitchBtn, 0, Qt::AlignHCenter);
    slot->addWidget(MasterPitchPnl);

    ABLoopPnl = MakePanel("ABLoopPnl", VisualPanel3);
    auto* loop = new QVBoxLayout(ABLoopPnl);
    loop->setContentsMargins(4, 3, 5, 3);
    loop->setSpacing(3);
    loop->addWidget(Caption(tr("A-B LOOP"), ABLoopPnl));
    auto* grid = new QGridLayout();
    grid->setSpacing(3);
    const auto make = [this](const char* name, const QString& caption, const QString& tip) {
        auto* button = new TPlayerButton(name, TPlayerButton::Glyph::None, caption, ABLoopPnl);
        button->setFixedHeight(kButtonHeight);
        button->setMinimumWidth(46);
        // The slot is narrow on a 1024-pixel window: keep the captions whole.
        button->setStyleSheet("padding: 2px 3px;");
        button->setToolTip(tip);
        return button;
    };
    PointABtn = make("PointABtn", tr("Start"), tr("Hold, release at the loop's start"));
    PointBBtn = make("PointBBtn", tr("End"), tr("Hold, release at the loop's end"));
    ABLoopBtn = make("ABLoopBtn", tr("Loop"), tr("Loop between the start and end points"));
    ABClearBtn = make("ABClearBtn", tr("Clear"), tr("Forget the loop's points"));
    // Of the loop buttons, only Loop carries a lamp.
    Loop_LED = ABLoopBtn->AttachLamp("Loop_LED");
    grid->addWidget(PointABtn, 0, 0);
    grid->addWidget(PointBBtn, 0, 1);
    grid->addWidget(ABLoopBtn, 1, 0);
    grid->addWidget(ABClearBtn, 1, 1);
    loop->addLayout(grid);
    loop->addStretch();
    // The loop panel takes the spare width of the slot, and the pitch panel keeps its natural
    // width.
    slot->addWidget(ABLoopPnl, 1);
}

void TPlayerPanel::ConnectEvents() {
    // Each event goes to the actions when there are any.
    // Each event goes to the actions when there are any. The returned functor only accepts the
    // arguments `call` takes after the actions, so that Qt drops a signal's extra ones.
    const auto act = [this](auto call) {
        return [this, call](
                   auto... args) -> decltype(call(std::declval<PlayerPanelActions&>(), args...)) {
            if (actions_ != nullptr) {
                call(*actions_, args...);
            }
        };
    };
    using A = PlayerPanelActions;
    connect(PlayBtn, &TPlayerButton::MouseClicked, this,
            act([](A& a, bool right) { a.PlayBtnClick(right); }));
    // Pause reacts to a left click only. Play, Stop, Next and Previous pass `right` on, so the
    // actions decide what a right click does.
    connect(PauseBtn, &TPlayerButton::MouseClicked, this, act([](A& a, bool right) {
                if (!right) {
                    a.PauseBtnClick();
                }
            }));
    connect(StopBtn, &TPlayerButton::MouseClicked, this,
            act([](A& a, bool right) { a.StopBtnClick(right); }));
    connect(NextBtn, &TPlayerButton::MouseClicked, this,
            act([](A& a, bool right) { a.NextBtnMouseUp(right); }));
    connect(PrevBtn, &TPlayerButton::MouseClicked, this,
            act([](A& a, bool right) { a.PrevBtnMouseUp(right); }));
    // This wires a button whose action takes no arguments and ignores right clicks, calling it
    // through a pointer to a member of the actions.
    const auto left_click = [this, act](TPlayerButton* button, void (A::*method)()) {
        connect(button, &TPlayerButton::MouseClicked, this, act([method](A& a, bool right) {
                    if (!right) {
                        (a.*method)();
                    }
                }));
    };
    left_click(ShuffleBtn, &A::ShuffleBtnClick);
    left_click(RepeatBtn, &A::RepeatBtnClick);
    left_click(XFadeBtn, &A::XFadeBtnClick);
    left_click(ABLoopBtn, &A::ABLoopBtnClick);
    left_click(ABClearBtn, &A::ABClearBtnClick);
    // For the loop points, only a left press is forwarded, but every release is forwarded with
    // `right`. MouseReleased fires wherever the release happens, so holding the button and letting
    // go reaches the actions even off the button.
    connect(PointABtn, &TPlayerButton::MousePressed, this, act([](A& a, bool right) {
                if (!right) {
                    a.PointABtnMouseDown();
                }
            }));
    connect(PointABtn, &TPlayerButton::MouseReleased, this,
            act([](A& a, bool right) { a.PointABtnMouseUp(right); }));
    connect(PointBBtn, &TPlayerButton::MousePressed, this, act([](A& a, bool right) {
                if (!right) {
                    a.PointBBtnMouseDown();
                }
            }));
    connect(PointBBtn, &TPlayerButton::MouseReleased, this,
            act([](A& a, bool right) { a.PointBBtnMouseUp(right); }));

    // sliderPressed and sliderReleased bracket a drag of the thumb. valueChanged reports each new
    // value, including clicks on the groove, which jump straight there because of the style.
    // SetPositionRange and SetPosition block these signals.
    connect(TrackPosSldr, &QSlider::sliderPressed, this, act([](A& a) { a.TrackPosSldrTrack(); }));
    connect(TrackPosSldr, &QSlider::sliderReleased, this,
            act([](A& a) { a.TrackPosSldrTrackEnd(); }));
    connect(TrackPosSldr, &QSlider::valueChanged, this,
            act([](A& a, int position) { a.TrackPosSldrChange(position); }));
    connect(TimePanel, &TLedTime::Clicked, this, act([](A& a) { a.TimePanelClick(); }));

    // The volume slider's Qt buttons are turned into PanelButton values before they reach the
    // actions.
    connect(MasterVolumeSldr, &TVolumeSlider::MouseDown, this,
            act([](A& a, Qt::MouseButton button, bool ctrl_shift) {
                a.MasterVolumeSldrMouseDown(ToPanelButton(button), ctrl_shift);
            }));
    connect(MasterVolumeSldr, &TVolumeSlider::MouseMove, this,
            act([](A& a, int position) { a.MasterVolumeSldrMouseMove(position); }));
    connect(MasterVolumeSldr, &TVolumeSlider::MouseUp, this, act([](A& a, Qt::MouseButton button) {
                a.MasterVolumeSldrMouseUp(ToPanelButton(button));
            }));

    for (int tag = 0; tag < kEqBands; ++tag) {
        connect(MasterEqSldrs[tag], &QSlider::valueChanged, this,
                act([this, tag](A& a, int position) {
                    a.MasterEqSldrChange(tag, position, eq_all_bands_);
                }));
    }
    connect(ResetMasterEqBtn, &QPushButton::clicked, this,
            act([](A& a) { a.ResetMasterEqBtnClick(); }));
    // Two slots share this signal. The pitch label updates even when actions_ is null, and Qt
    // calls the slots in the order they were connected.
    connect(MasterPitchSldr, &QSlider::valueChanged, this, &TPlayerPanel::ShowPitchValue);
    connect(MasterPitchSldr, &QSlider::valueChanged, this,
            act([](A& a, int position) { a.MasterPitchSldrChange(position); }));
    connect(ResetPitchBtn, &QPushButton::clicked, this, act([](A& a) { a.ResetPitchBtnClick(); }));
    connect(Spectrum, &TSpectrum::RightClicked, this, act([](A& a) { a.SpectrumRightClick(); }));
}

bool TPlayerPanel::eventFilter(QObject* watched, QEvent* event) {
    // A band slider: note Ctrl and the middle button before the slider turns the event into a
    // change.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Both the held buttons and the event's own button are checked, so the middle button
        // counts on its press, while dragging and on its release. Ctrl counts with any button.
        eq_all_bands_ = mouse->modifiers().testFlag(Qt::ControlModifier) ||
                        mouse->buttons().testFlag(Qt::MiddleButton) ||
                        mouse->button() == Qt::MiddleButton;
        break;
    }
    case QEvent::Wheel:
        // For the wheel, only Ctrl selects every band.
        eq_all_bands_ = static_cast<QWheelEvent*>(event)->modifiers().testFlag(Qt::ControlModifier);
        break;
    default:
        break;
    }
    // The event is passed on to the base class's filter rather than consumed here, so the slider
    // still handles it.
    return QFrame::eventFilter(watched, event);
}

void TPlayerPanel::ArrangeVisuals(int window_width) {
    // Slot 2 is shown from 800 px, slot 3 from 1024 px and slot 4 from 1152 px. For example, a
    // 1024-px window shows slots 1 to 3.
    VisualPanel2->setVisible(window_width > 799);
    VisualPanel3->setVisible(window_width > 1023);
    VisualPanel4->setVisible(window_width > 1151);
    // The maintenance panel is re-placed only while it is shown; SetMaintPanelOpen places it when
    // it opens.
    if (MaintBtnPnl->isVisible()) {
        MaintBtnPnl->setGeometry(MaintPanelPlace());
    }
}

QRect TPlayerPanel::MaintPanelPlace() const {
    // Over the first slot, reaching into the next one when the slot is narrower than the
    // buttons' captions.
    QRect place = VisualPanel1->geometry();
    const int wanted = MaintBtnPnl->sizeHint().width();
    if (place.width() < wanted) {
        // The widening stops at the panel's content edge. For example, a slot at x 600 and 150 px
        // wide, a wanted width of 220 and a right edge at 1200 give a width of 220.
        place.setWidth(std::min(wanted, contentsRect().right() - place.left()));
    }
    return place;
}

void TPlayerPanel::SetMaintPanelOpen(bool open) {
    if (open) {
        MaintBtnPnl->setGeometry(MaintPanelPlace());
        MaintBtnPnl->show();
        // Raise keeps the maintenance panel above the visual slots, which are its siblings.
        MaintBtnPnl->raise();
    } else {
        MaintBtnPnl->hide();
    }
}

void TPlayerPanel::SetPositionRange(int minimum_ms, int maximum_ms) {
    // Blocking signals keeps these updates from reaching the track position handlers in the
    // actions.
    const QSignalBlocker blocker(TrackPosSldr);
    // The maximum is held at or above the minimum; for example, (0, -1) gives the range 0..0.
    TrackPosSldr->setRange(minimum_ms, std::max(minimum_ms, maximum_ms));
}

void TPlayerPanel::SetPosition(int position_ms) {
    const QSignalBlocker blocker(TrackPosSldr);
    TrackPosSldr->setValue(position_ms);
}

void TPlayerPanel::SetVolume(int position) {
    MasterVolumeSldr->SetPosition(position);
}

void TPlayerPanel::SetEqBand(int tag, int position) {
    // Tags outside 0..9 are ignored.
    if (tag < 0 || tag >= kEqBands) {
        return;
    }
    const QSignalBlocker blocker(MasterEqSldrs[tag]);
    MasterEqSldrs[tag]->setValue(position);
}

void TPlayerPanel::SetPitch(int position) {
    {
        const QSignalBlocker blocker(MasterPitchSldr);
        MasterPitchSldr->setValue(position);
    }
    ShowPitchValue(MasterPitchSldr->value());
}

void TPlayerPanel::ShowPitchValue(int position) {
    // Positive values get a plus sign: 5 shows "+5", -5 shows "-5" and 0 shows "0".
    PitchValueLbl->setText(position > 0 ? QString("+%1").arg(position) : QString::number(position));
}

std::vector<QWidget*> TPlayerPanel::TransportControls() const {
    return {PrevBtn,  PlayBtn,      PauseBtn,  NextBtn,   ShuffleBtn, RepeatBtn,
            XFadeBtn, TrackPosSldr, PointABtn, PointBBtn, ABLoopBtn,  ABClearBtn};
}

void TPlayerPanel::SetXFadeLook(int look) {
    struct Look {
        const char* caption;
        const char* colour;
        TLamp::Look lamp;
        const char* tip;
    };
    // Looks 0 and 2..5; 1 is not used.
    static const Look kLooks[] = {
        {"PLAY ON", colours::kLampLit, TLamp::Look::Off, "Tracks play on without a break"},
        {"PLAY ON", colours::kLampLit, TLamp::Look::Off, "Tracks play on without a break"},
        {"X-FADE", colours::kLampLit, TLamp::Look::Lit, "Crossfade into the next track"},
        {"X-FADE", colours::kLampArmed, TLamp::Look::Lit, "Crossfade on, but not for this track"},
        {"DELAY", colours::kLampDelay, TLamp::Look::Lit, "A pause between tracks"},
        {"AUTOSTOP", colours::kLampStop, TLamp::Look::Lit, "Stop after each track"},
    };
    // Looks outside 0..5 fall back to 0 (PLAY ON); the index used is kept in xfade_look_.
    if (look < 0 || look > 5) {
        look = 0;
    }
    xfade_look_ = look;
    const Look& shown = kLooks[look];
    // The table holds plain literals, so the caption and tooltip go through tr() here, when they
    // are shown.
    XFade_LED->SetCaption(tr(shown.caption));
    XFade_LED->SetLitColour(shown.colour);
    XFade_LED->SetLook(shown.lamp);
    XFade_LED->setToolTip(tr(shown.tip));
}

} // namespace jk::app
