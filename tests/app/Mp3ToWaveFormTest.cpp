/*
 * Tests the wave-form export dialog in two setups. Given an existing folder, it shows that folder
 * and a free-space text ending in " MB". Its enabled make button accepts the dialog, and Prefix()
 * then reports the box checked just before. Given a folder that no longer exists and both flags
 * set, it starts somewhere else, keeps the prefix set and disables the button.
 */
#include "TMp3ToWaveForm.h"

#include "TestApp.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace jk::app {
namespace {

TEST(Mp3ToWaveFormTest, StartsAtTheRememberedFolderAndConfirmsOnlyWithAPlaylist) {
    test::TestApplication();
    test::TempFolder folder;
    const std::string target = folder.Path().string();
    {
        // The inner scope destroys this dialog before the second one is built, so the two never
        // exist at once.
        TMp3ToWaveForm form(target, false, false);
        EXPECT_EQ(form.Folder(), target);
        EXPECT_EQ(form.FolderLbl->text().toStdString(), target);
        EXPECT_FALSE(form.Prefix());
        // "<free bytes / 1000000 with thousands separators> MB".
        EXPECT_TRUE(form.FreeSpaceLbl->text().endsWith(" MB"))
            << form.FreeSpaceLbl->text().toStdString();
        ASSERT_TRUE(form.MakeWavBtn->isEnabled());
        form.PrefixWaveCb->setChecked(true);
        // The click is checked against result() right after, so clicking the enabled button ends
        // the dialog synchronously as Accepted.
        QTest::mouseClick(form.MakeWavBtn, Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(form.Prefix());
    }
    // An empty playlist has nothing to render; a folder that is gone starts at home.
    TMp3ToWaveForm empty((folder.Path() / "gone").string(), true, true);
    EXPECT_FALSE(empty.MakeWavBtn->isEnabled());
    EXPECT_NE(empty.Folder(), (folder.Path() / "gone").string());
    EXPECT_TRUE(empty.Prefix());
}

} // namespace
} // namespace jk::app
