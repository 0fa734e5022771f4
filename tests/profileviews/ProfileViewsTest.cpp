/*
 * Tests the profile sheet, the profile editor sheet, the data transfer sheet and the avatar
 * picture maker as a user meets them, with clicks and typed keys on real widgets. The session is
 * signed in against the simulated service, and file panels are replaced by a fake that hands out
 * queued answers and records what was asked. Work that ends later, such as decoding a picture or a
 * service reply, is awaited by watching the widgets or the session. Several states are also saved
 * as screenshots along the way.
 */
#include "account/AccountSession.h"
#include "account/LocalAccountArchive.h"
#include "account/views/AccountAvatar.h"
#include "account/views/AvatarPicture.h"
#include "account/views/DataTransferSheet.h"
#include "account/views/ProfileEditorSheet.h"
#include "account/views/ProfileSheet.h"
#include "support/FakeFileChooser.h"
#include "support/HeldThreadPool.h"
#include "support/NonRegularFiles.h"
#include "support/Screenshot.h"
#include "support/ServiceSimFixture.h"
#include "support/Wait.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace parvane;
using parvane::support::awaitTask;
using parvane::support::grabToPng;
using parvane::support::ServiceSimFixture;

namespace {

// Makes a real PNG, an amber disc on blue, and returns it as base64 text, the form in which a user
// record carries its avatar. Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
QString avatarText() {
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(0x3b, 0x82, 0xf6));
    QPainter p(&image);
    p.setBrush(QColor(0xfb, 0xbf, 0x24));
    p.drawEllipse(24, 16, 48, 48);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// Starts each test signed in as a user with a picture, a bio and three short tags, so the sheets
// open with every part filled.
class ProfileViewsTest : public ServiceSimFixture {
protected:
    ProfileViewsTest() {
        QJsonObject user = sampleUser("林美娜 Mina");
        user["email"] = "mina@example.org";
        user["bio"] = "Year 13 · physics and art. I take my lesson notes here.";
        user["tags"] = QJsonArray{"physics", "art", "NCEA"};
        user["avatar_base64"] = avatarText();
        const QString token = accounts.add(user);
        secrets->items.insert({"com.parvane.account.session", "current"}, token.toUtf8());
        awaitTask(session.restore());
    }
    /// A saved summary in the legacy folder, so the data transfer sheet offers the claim.
    static bool putLegacySummary() {
        // Has to run before the sheet is built for the claim button to be there. False means that
        // the file could not be opened or its two bytes not written, and the callers assert on it.
        const QString legacy = LocalAccountArchive::legacyFolder() + "/字幕记录/摘要";
        QDir().mkpath(legacy);
        QFile summary(legacy + "/x.json");
        return summary.open(QIODevice::WriteOnly) && summary.write("{}") == 2;
    }
    /// A picture file of the given size with a centred mark.
    QString
    picture(int width, int height, const char* format = "JPEG",
            QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(0x22, 0x8b, 0x22));
        QPainter p(&image);
        // The left half is red and the right half stays green, so single pixels can tell later how
        // the picture was turned or cropped.
        p.fillRect(0, 0, width / 2, height, QColor(0xdc, 0x26, 0x26));
        p.end();
        // The name holds the size and format but not the transformation: a second call with the
        // same size and format writes over the first file.
        const QString path =
            home.path() + QStringLiteral("/pic-%1x%2.%3").arg(width).arg(height).arg(format);
        QImageWriter writer(path, format);
        writer.setTransformation(transform);
        // An ASSERT cannot be used here, because it returns without a value and this function
        // returns a path.
        EXPECT_TRUE(writer.write(image));
        return path;
    }
    template <typename T> static T* shown(QWidget* parent) {
        T* found = nullptr;
        EXPECT_TRUE(support::waitFor([&] {
            found = parent->findChild<T*>();
            return found && found->isVisible();
        }));
        return found;
    }

    // Tests put the next file panel's answer into desktop.files before the click that opens it; a
    // nullopt answer stands for a cancelled panel.
    support::FakeDesktopScope desktop;
    AccountSession session;
};

} // namespace

// Follows one sheet through a change of language, a change of the account's data and both answers
// to the sign-out question. The sheet is never rebuilt, so each step also shows that it follows
// the session.
TEST_F(ProfileViewsTest, ProfileSheetShowsTheAccountAndSignsOutAfterConfirming) {
    ASSERT_TRUE(session.user());
    // Set so that the end of the test can show the sign-out clearing it.
    session.setShowProfile(true);
    ProfileSheet sheet(session);
    sheet.show();
    QTest::qWait(50);
    EXPECT_TRUE(sheet.findChild<QLabel*>() != nullptr);
    // Tags are shown in one of two ways, chips or joined text. Three short tags fit as chips; the
    // seven long ones further down do not.
    EXPECT_TRUE(sheet.tagChips()->isVisible());
    EXPECT_FALSE(sheet.tagText()->isVisible());
    EXPECT_EQ(sheet.bioLabel()->text(), session.user()->bio);
    grabToPng(&sheet, "profile-sheet");
    {
        // The same sheet in English, relabelled by the language change.
        AccountWorkspace::defaults().setString(Preferences::interfaceLanguage.name(), "en-GB");
        // Storing the preference does not relabel an open sheet by itself; this event does.
        // sendEvent() delivers before it returns, so the button can be checked straight away.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&sheet, &change);
        EXPECT_EQ(sheet.signOutButton()->text(), "Sign out");
        QTest::qWait(20);
        grabToPng(&sheet, "profile-sheet-english");
        // Built while English is stored, so these two sheets need no event to be pictured in it.
        DataTransferSheet transfer(session);
        transfer.show();
        QTest::qWait(20);
        grabToPng(&transfer, "data-transfer-sheet-english");
        ProfileEditorSheet editor(session);
        editor.show();
        QTest::qWait(20);
        grabToPng(&editor, "profile-editor-english");
        AccountWorkspace::defaults().remove(Preferences::interfaceLanguage.name());
        // Puts the open sheet back into its default language, which the Chinese texts checked
        // below depend on. The event can be sent twice because sendEvent() does not take ownership
        // of it.
        QCoreApplication::sendEvent(&sheet, &change);
    }

    // Long tags do not fit as chips: the joined text takes their place.
    const QString id = session.user()->id;
    // The record is changed on the service's side, and only refresh() brings it to the session and
    // from there to the sheet.
    QJsonObject user = accounts.user(id);
    user["tags"] = QJsonArray{"theoretical-physics", "contemporary-art", "statistics-and-data",
                              "te-reo-maori",        "calculus",         "chemistry",
                              "literature"};
    // An empty bio is replaced by an invitation to write one.
    user["bio"] = "";
    accounts.setUser(user);
    awaitTask(session.refresh());
    QTest::qWait(20);
    EXPECT_FALSE(sheet.tagChips()->isVisible());
    EXPECT_EQ(sheet.tagText()->text(),
              "#theoretical-physics  #contemporary-art  #statistics-and-data  #te-reo-maori  "
              "#calculus  #chemistry  #literature");
    EXPECT_EQ(sheet.bioLabel()->text(), "还没有填写简介。点击头像，介绍一下自己。");
    grabToPng(&sheet, "profile-sheet-joined-tags");

    // Cancel keeps everything; "退出" signs out.
    QTest::mouseClick(sheet.signOutButton(), Qt::LeftButton);
    // The alert can be fetched as soon as the click returns, so it is open without blocking the
    // caller; an alert run with exec() would hold the click until it was answered.
    QMessageBox* alert = sheet.signOutAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "退出账号？");
    grabToPng(alert, "profile-sign-out-alert");
    // QMessageBox orders its buttons by the platform's style, so the cancel button is found by its
    // text. This relies on there being two buttons, one of them labelled "取消".
    alert->buttons().at(0)->text() == "取消" ? alert->buttons().at(0)->click()
                                             : alert->buttons().at(1)->click();
    QTest::qWait(20);
    EXPECT_TRUE(session.user());
    QTest::mouseClick(sheet.signOutButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return sheet.signOutAlert(); }));
    for (QAbstractButton* button : sheet.signOutAlert()->buttons())
        if (button->text() == "退出")
            button->click();
    // The sign-out does not have to be complete when the click returns, so the session is awaited.
    ASSERT_TRUE(support::waitFor([&] { return !session.user(); }));
    EXPECT_FALSE(session.showProfile());
    EXPECT_FALSE(sheet.content()->parentWidget()->parentWidget()->isVisible())
        << "only the header remains";
}

// Covers the two results the picture maker gives, a bounded thumbnail and a square JPEG, together
// with the orientation mark, the file size limit and a file that is no picture.
TEST_F(ProfileViewsTest, AvatarPicturesAreCroppedUprightAndBounded) {
    const auto photo = AvatarPicture::thumbnail(picture(4000, 3000));
    ASSERT_TRUE(photo);
    // The longer side is brought down to 512 and the shape kept: 3000 × 512 / 4000 = 384.
    EXPECT_EQ(photo->size(), QSize(512, 384));
    const auto jpeg = AvatarPicture::jpeg(picture(4000, 3000));
    ASSERT_TRUE(jpeg);
    // The JPEG is square, with the side of the scaled picture's shorter edge: 4000 × 3000 becomes
    // 512 × 384 and then 384 × 384.
    EXPECT_EQ(QImage::fromData(*jpeg, "JPEG").size(), QSize(384, 384));

    // Stored sideways with an orientation mark: read upright.
    const auto sideways = AvatarPicture::thumbnail(
        picture(300, 200, "JPEG", QImageIOHandler::TransformationRotate90));
    ASSERT_TRUE(sideways);
    // The sides are swapped by the quarter turn, and nothing is enlarged: 300 pixels are already
    // under the 512 limit.
    EXPECT_EQ(sideways->size(), QSize(200, 300));
    EXPECT_GT(qRed(sideways->pixel(100, 20)), 150) << "the left half is on top after turning";

    // Size limit: 11,999,999 bytes pass, 12,000,000 do not.
    const QString small = picture(64, 64, "PNG");
    QFile file(small);
    // ReadWrite keeps the PNG that is there; WriteOnly alone would empty the file, and the resize
    // would then leave nothing but filler.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(AvatarPicture::maxFileBytes));
    file.close();
    EXPECT_TRUE(AvatarPicture::jpeg(small)) << "a PNG with trailing bytes still reads";
    ASSERT_TRUE(QFile(small).resize(AvatarPicture::maxFileBytes + 1));
    EXPECT_FALSE(AvatarPicture::jpeg(small));

    // The name says PNG but the bytes do not, so this fails on the contents.
    const QString notImage = home.path() + "/not.png";
    QFile text(notImage);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    EXPECT_FALSE(AvatarPicture::jpeg(notImage));
}

// A pipe chosen as the avatar is refused at once, by the size check and by the picture maker,
// without waiting for a writer.
TEST_F(ProfileViewsTest, APipeChosenAsTheAvatarIsRefusedAtOnce) {
    QTemporaryDir dir;
    // The picture-like name makes sure that the refusal does not come from the extension.
    const QString pipe = dir.filePath(QStringLiteral("photo.jpg"));
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does so here on behalf of the reader.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const support::PipeWatch watch(pipe);
    // False here does not mean that the file is usable, only that no excessive size was found; the
    // refusal comes from the two calls that follow.
    EXPECT_FALSE(AvatarPicture::tooManyPixels(pipe));
    EXPECT_FALSE(AvatarPicture::jpeg(pipe));
    EXPECT_FALSE(AvatarPicture::thumbnail(pipe));
    EXPECT_FALSE(watch.stalled()) << "the avatar's reader waited on the pipe";
}

// Takes one editor sheet through a cancelled panel, a missing file, an oversized picture and a
// good one, then through typing and the save. The order matters, since each step starts from the
// failure line and picture left by the one before.
TEST_F(ProfileViewsTest, EditorTakesAPictureAndSavesThroughTheService) {
    ProfileEditorSheet editor(session);
    editor.show();
    QTest::qWait(20);
    EXPECT_EQ(editor.nicknameField()->text(), "林美娜 Mina");
    EXPECT_EQ(editor.tagsField()->text(), "physics, art, NCEA");

    desktop.files->answers = {std::nullopt};
    editor.chooseAvatar();
    EXPECT_FALSE(editor.editor().avatar()) << "cancelled: nothing changes";
    // The file panel offers only pictures this system can read.
    ASSERT_EQ(desktop.files->requests.last().nameFilters.size(), 1);
    const QString filter = desktop.files->requests.last().nameFilters.first();
    // The expected formats come from Qt at run time, because they depend on the image plugins
    // installed.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    // Counted so that the loop cannot pass by matching nothing, for instance if the filter were
    // written in another form.
    int offered = 0;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(filter)) {
        ++offered;
        EXPECT_TRUE(readable.contains(match.captured(1).toLatin1()))
            << "offered but unreadable: " << match.captured(1).toStdString();
    }
    EXPECT_GE(offered, 3) << filter.toStdString();

    desktop.files->answers = {home.path() + "/not-there.png"};
    editor.chooseAvatar();
    // Choosing returns before the picture has been read, so the failure line is awaited.
    ASSERT_TRUE(support::waitFor([&] { return editor.failureLabel()->isVisible(); }));
    EXPECT_EQ(editor.failureLabel()->text(), "无法读取头像，请选择 12 MB 以下的图片。");

    // A picture of 30,000 × 30,000 pixels (its header says so) is refused before decoding,
    // with its own line, and the window stays responsive meanwhile.
    const QString huge = home.path() + "/huge.png";
    QFile bitmap(huge);
    ASSERT_TRUE(bitmap.open(QIODevice::WriteOnly));
    // The signature, a header of 30,000 × 30,000 RGB pixels, no pixels, the end.
    bitmap.write(QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200007530000075300802000000"
                                     "e9456fed0000000849444154789c030000000001480689d2000000004945"
                                     "4e44ae426082"));
    bitmap.close();
    desktop.files->answers = {huge};
    editor.chooseAvatar();
    // Waits for the text and not for visibility: the label is still showing the previous failure,
    // so a wait for visibility would end too early.
    ASSERT_TRUE(
        support::waitFor([&] { return editor.failureLabel()->text().startsWith("图片太大"); }));
    EXPECT_FALSE(editor.editor().avatar());

    desktop.files->answers = {picture(1600, 1000)};
    editor.chooseAvatar();
    ASSERT_TRUE(support::waitFor([&] { return editor.editor().avatar().has_value(); }));
    // A picture that works also takes away the failure line left by the earlier attempts.
    EXPECT_TRUE(editor.failureLabel()->isHidden());
    EXPECT_TRUE(editor.avatar()->showsPicture());
    EXPECT_EQ(editor.hintLabel()->text(), "预览已更新。保存资料后应用到账号。");
    const QImage preview =
        QImage::fromData(QByteArray::fromBase64(editor.editor().avatar()->toLatin1()));
    // 1600 × 1000 is scaled to 512 × 320, and the middle 320 columns are kept.
    EXPECT_EQ(preview.size(), QSize(320, 320));
    // The crop starts at column 96 of the scaled picture, so the colour border at 256 lands on
    // 160: column 40 is red and column 280 green. The thresholds sit well below the painted values
    // of 220 and 139, which leaves room for JPEG loss.
    EXPECT_GT(qRed(preview.pixel(40, 160)), 150) << "the centred square keeps both halves";
    EXPECT_GT(qGreen(preview.pixel(280, 160)), 100);

    editor.nicknameField()->clear();
    // Typed key by key, as a user would: the forty-first character is the one that does not stay.
    QTest::keyClicks(editor.nicknameField(), QString(41, QChar('m')));
    EXPECT_EQ(editor.nicknameField()->text(), QString(40, QChar('m')));
    editor.nicknameField()->clear();
    QTest::keyClicks(editor.nicknameField(), "   ");
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    editor.nicknameField()->clear();
    QTest::keyClicks(editor.nicknameField(), "Mina K.");
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    grabToPng(&editor, "profile-editor-cropped-avatar");

    QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
    // The sheet closes itself once the save has gone through, so its closing marks the end of the
    // request.
    ASSERT_TRUE(support::waitFor([&] { return !editor.isVisible(); }));
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(session.user()->nickname, "Mina K.");
    // The picture in the session's record is the very text the editor held, not one encoded again.
    EXPECT_EQ(session.user()->avatarBase64, editor.editor().avatar());
}

// A picture chosen and saved at once: the save waits for the picture to be made, so the
// profile never goes without it and the sheet never closes as a success without it.
TEST_F(ProfileViewsTest, ASaveWaitsForTheChosenPictureToBeMade) {
    ProfileEditorSheet editor(session);
    editor.show();
    QTest::qWait(20);
    // Checked first, so that the disabled button below can only be due to the pending picture.
    ASSERT_TRUE(editor.saveButton()->isEnabled());
    desktop.files->answers = {picture(1600, 1000)};
    // The decode waits on the held pool; nothing is drawn meanwhile (drawing a scaled picture
    // uses the pool too).
    auto pool = std::make_unique<support::HeldThreadPool>();
    // The held pool has to exist before this call, or the decode could finish before the checks of
    // the pending state.
    editor.chooseAvatar();
    EXPECT_TRUE(editor.editor().avatarPending());
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    EXPECT_EQ(editor.hintLabel()->text(), "正在处理图片…");
    // Only the growth of this count matters, so it is taken just before the two attempts to save.
    const int before = int(sim.requestsTo("PATCH", "me").size());
    // Both ways to save are tried: this one reaches the editor directly, while the click below
    // meets a disabled button.
    editor.editor().save(); // Return in a field
    QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
    EXPECT_FALSE(editor.editor().busy());
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(sim.requestsTo("PATCH", "me").size(), before) << "nothing sent without the picture";

    // Letting go of the held pool allows the waiting decode to run; its result arrives through the
    // event loop, hence the wait.
    pool.reset();
    ASSERT_TRUE(support::waitFor([&] { return editor.editor().avatar().has_value(); }));
    EXPECT_FALSE(editor.editor().avatarPending());
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    // The refused attempts are not remembered: once the picture is made, the user has to save
    // again.
    QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return !editor.isVisible(); }));
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(sim.requestsTo("PATCH", "me").last().json()["avatar_base64"].toString(),
              *editor.editor().avatar());
}

// Runs an export, a failed import and a claim on one sheet. The shared notice and failure lines
// are checked after each, so a leftover from the step before would show.
TEST_F(ProfileViewsTest, DataTransferSheetExportsImportsAndClaimsOnce) {
    ASSERT_TRUE(putLegacySummary());

    DataTransferSheet sheet(session);
    sheet.show();
    QTest::qWait(20);
    ASSERT_TRUE(sheet.claimButton());
    grabToPng(&sheet, "data-transfer-sheet");

    // The answer must be queued before the click, as the export asks for its file and writes it
    // within that click.
    desktop.files->answers = {home.path() + "/export.json"};
    QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
    // True marks a save panel. Only the start of the proposed name is compared, because the rest
    // depends on the day.
    EXPECT_TRUE(desktop.files->saves.last());
    EXPECT_TRUE(desktop.files->requests.last().proposedName.startsWith("Parvane-"));
    EXPECT_TRUE(QFile::exists(home.path() + "/export.json"));
    EXPECT_EQ(sheet.noticeLabel()->text(), "数据已导出。");

    // A broken archive: the red line.
    QFile broken(home.path() + "/broken.json");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"format\":");
    broken.close();
    desktop.files->answers = {broken.fileName()};
    QTest::mouseClick(sheet.importButton(), Qt::LeftButton);
    // Even a broken file gets this question; the failure line appears only after the import is
    // confirmed.
    ASSERT_TRUE(sheet.confirmation());
    EXPECT_EQ(sheet.confirmation()->text(), "导入到当前账号？");
    for (QAbstractButton* button : sheet.confirmation()->buttons())
        if (button->text() == "导入")
            button->click();
    QTest::qWait(20);
    EXPECT_EQ(sheet.failureLabel()->text(), "资料文件无效、过大或版本不兼容。原有资料未被覆盖。");
    EXPECT_TRUE(sheet.failureLabel()->isVisible());
    grabToPng(&sheet, "data-transfer-sheet-failure");

    // The claim: confirmed, the group is built again without the button.
    QTest::mouseClick(sheet.claimButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return sheet.confirmation(); }));
    grabToPng(sheet.confirmation(), "data-transfer-claim-confirmation");
    for (QAbstractButton* button : sheet.confirmation()->buttons())
        if (button->text() == "确认认领")
            button->click();
    QTest::qWait(20);
    EXPECT_EQ(sheet.noticeLabel()->text(), "旧资料已复制到当前账号，原文件已保留。");
    EXPECT_TRUE(sheet.failureLabel()->isHidden()) << "a success clears the old failure";
    // The button is gone and not just disabled, so callers should ask claimButton() each time and
    // expect null.
    EXPECT_FALSE(sheet.claimButton());
    // One, not two: the failed import did not move the revision and the claim did.
    EXPECT_EQ(session.workspaceRevision(), 1);
    grabToPng(&sheet, "data-transfer-sheet-claimed");
}

// While a session runs, an import and a claim are refused before a file or a confirmation is
// asked for; an export goes on.
TEST_F(ProfileViewsTest, DataTransferSheetSaysBeforeAskingWhatASessionStops) {
    ASSERT_TRUE(putLegacySummary());
    session.setInterpretationRunning(true);
    DataTransferSheet sheet(session);
    sheet.show();
    // The claim is still offered while a session runs; it is the click that gets refused.
    ASSERT_TRUE(sheet.claimButton());

    QTest::mouseClick(sheet.importButton(), Qt::LeftButton);
    // The fake records each panel it is asked for, so an empty list shows that the refusal came
    // first.
    EXPECT_TRUE(desktop.files->requests.isEmpty()) << "no file is asked for";
    EXPECT_EQ(sheet.failureLabel()->text(), "请先停止实时同传，再迁移本机数据。");
    QTest::mouseClick(sheet.claimButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.confirmation()) << "no confirmation is asked for";

    // Queued only now, since the import above must not reach a panel; this answer is for the
    // export alone.
    desktop.files->answers = {home.path() + "/during.json"};
    QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(home.path() + "/during.json"));
    EXPECT_EQ(sheet.noticeLabel()->text(), "数据已导出。");
    session.setInterpretationRunning(false);
}
