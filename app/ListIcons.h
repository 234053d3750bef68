#pragma once

#include <QPixmap>

namespace jk::app {

// The image list of the library and playlist panes (`ListIcons`), drawn by the program until a
// skin supplies pictures: range icons 1..36 are level bars (fill (n % 9) / 8 of the height) in the
// colour of their availability (green: all on fixed disks or cached, orange: some off line, red:
// none available, blue: on line on removable or network volumes); 36 and 37 mark cached tracks and
// 38 the playing track; 40 is the saved playlists' sheet. Index 0 and unknown indexes give a null
// pixmap (no icon).
class ListIcons {
public:
    static constexpr int kSize = 14;
    static constexpr int kIconPlaylist = 40;
    static QPixmap Icon(int index);
    // The playlist's state images (`PLStateIcons`): 0 waiting (an open ring), 1 played (a tick),
    // 2 playing (the playing triangle); other states give a null pixmap.
    static QPixmap StateIcon(int state);
};

} // namespace jk::app
