// Form1 against its layout table: controls, caption, frame, font, colours,
// tab order; and the application's title.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "AppTestSupport.h"
#include "app/AppTitle.h"
#include "app/Dialogs.h"
#include "app/SettingsDialog.h"
#include "app/Startup.h"
#include "app/Unit1.h"
#include "appcore/WindowPlace.h"

namespace {

using apptest::DialogRecorder;
using apptest::TestSettings;

// One expected child of the form. The class is matched with inherits(), so a subclass passes too,
// and the text is read through the "text" property, which QLabel, QLineEdit and QPushButton share.
struct Control {
    const char* name;
    const char* className;
    QRect geometry;
    QString text;
};

// Places are relative to the form's client area. Label2 reaches x = 4 + 57 = 61 while Edit2 starts
// at 58, so the two overlap by three pixels; the numbers are compared exactly.
const Control kControls[] = {
    {"Label2", "QLabel", QRect(4, 30, 57, 13), QStringLiteral("选择文件")},
    {"Edit2", "QLineEdit", QRect(58, 23, 335, 21), QString()},
    {"Button2", "QPushButton", QRect(400, 21, 89, 25), QStringLiteral("选择文件")},
    {"Button3", "QPushButton", QRect(168, 62, 113, 25), QStringLiteral("发送")},
};

// Works on a form that is not shown yet, because isVisibleTo() asks whether the child would appear
// once its parent does. A missing control ends this helper through ASSERT_NE, but the calling test
// goes on.
void ExpectControlsInPlace(const app::TForm1& form) {
    for (const Control& c : kControls) {
        SCOPED_TRACE(c.name);
        const auto* widget = form.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), &form);
        EXPECT_TRUE(widget->inherits(c.className)) << widget->metaObject()->className();
        EXPECT_EQ(widget->geometry(), c.geometry);
        EXPECT_EQ(widget->property("text").toString(), c.text);
        EXPECT_TRUE(widget->isVisibleTo(&form));
    }
}

TEST(Form1, ControlsMatchTheTable) {
    DialogRecorder dialogs;
    const app::TForm1 form(TestSettings(), dialogs.Dialogs());
    ExpectControlsInPlace(form);
    EXPECT_EQ(form.findChild<QWidget*>("Label2"), form.Label2);
    EXPECT_EQ(form.findChild<QWidget*>("Edit2"), form.Edit2);
    EXPECT_EQ(form.findChild<QWidget*>("Button2"), form.Button2);
    EXPECT_EQ(form.findChild<QWidget*>("Button3"), form.Button3);
    // Equal minimum and maximum sizes pin the label at 57x13, whatever its text and font would ask
    // for.
    EXPECT_EQ(form.Label2->minimumSize(), QSize(57, 13));
    EXPECT_EQ(form.Label2->maximumSize(), QSize(57, 13));
    // Without a layout nothing moves the children when the form is resized, which the resize test
    // below relies on.
    EXPECT_EQ(form.layout(), nullptr);
}

TEST(Form1, TabOrderIsEdit2Button2Button3AndTheLabelTakesNoFocus) {
    DialogRecorder dialogs;
    const app::TForm1 form(TestSettings(), dialogs.Dialogs());
    EXPECT_EQ(form.Label2->focusPolicy(), Qt::NoFocus);
    std::vector<QString> order;
    QWidget* widget = form.Edit2;
    // Qt's focus chain is a ring that also holds widgets Tab does not stop at. The loop walks it
    // once from Edit2 until it is back there, and keeps only widgets that accept Tab and would be
    // visible.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisibleTo(&form)) {
            order.push_back(widget->objectName());
        }
        widget = widget->nextInFocusChain();
    } while (widget != form.Edit2);
    EXPECT_EQ(order, (std::vector<QString>{"Edit2", "Button2", "Button3"}));
}

TEST(Form1, CaptionNameFlagsFontAndColours) {
    DialogRecorder dialogs;
    const app::TForm1 form(TestSettings(), dialogs.Dialogs());
    EXPECT_EQ(form.objectName(), "Form1");
    EXPECT_STREQ(form.metaObject()->className(), "app::TForm1");
    EXPECT_EQ(form.windowTitle(), "Form1");
    EXPECT_TRUE(form.isWindow());
    const Qt::WindowFlags flags = form.windowFlags();
    for (const Qt::WindowType hint :
         {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
          Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint}) {
        EXPECT_TRUE(flags.testFlag(hint)) << hint;
    }
    EXPECT_FALSE(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    EXPECT_NE(form.minimumSize(), form.maximumSize());  // sizeable

    // font() gives back the family that was requested, installed or not; QFontInfo tells which
    // font was really matched. That is why the name is checked on the one and mere existence on
    // the other.
    EXPECT_EQ(form.font().family(), "MS Sans Serif");
    EXPECT_EQ(form.font().pointSize(), 8);
    EXPECT_FALSE(QFontInfo(form.font()).family().isEmpty());  // some fallback is found
    // The button takes its size from the form's font by inheritance.
    EXPECT_EQ(form.Button3->font().pointSize(), 8);

    EXPECT_TRUE(form.autoFillBackground());
    // The form is filled with the button colour instead of the usual window colour. The expected
    // value comes from the application's palette, so the test holds under different themes.
    EXPECT_EQ(form.palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));
    EXPECT_TRUE(form.Edit2->text().isEmpty());
}

TEST(Form1, ShowsAt463x197WithAnOuterSizeOf534x179AndKeepsPlacesOnResize) {
    DialogRecorder dialogs;
    app::TForm1 form(TestSettings(), dialogs.Dialogs());
    EXPECT_EQ(form.size(), QSize(app::kFormInitialClientWidth, app::kFormInitialClientHeight));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The frame's size is known only once the window system has decorated the window, which can be
    // after it is exposed, so the geometry is polled for up to five seconds.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form.frameGeometry() == QRect(463, 197, 534, 179); }, 5000))
        << "frame " << form.frameGeometry().x() << "," << form.frameGeometry().y() << " "
        << form.frameGeometry().width() << "x" << form.frameGeometry().height();

    // One size is larger than the form and one smaller. At 200x80 Button2, which ends at x = 489,
    // lies outside the client area, yet it must keep its place.
    for (const QSize size : {QSize(900, 500), QSize(200, 80)}) {
        form.resize(size);
        QCoreApplication::processEvents();
        ExpectControlsInPlace(form);
    }
}

TEST(PlaceOnScreen, KeepsThePlaceWhereTheFrameFitsElseMovesItWhollyOnTheArea) {
    struct Case {
        const char* name;
        app::Box available;
        app::Box placed;
    };
    const app::Box wanted{463, 197, 534, 179};
    // The wanted frame ends at x = 463 + 534 = 997 and y = 197 + 179 = 376, hence the "just fits"
    // area. On 640x400 only x gives way, to 640 - 534 = 106. Where the area is smaller than the
    // frame, its left or top edge wins: at width 400 x becomes 10, while y is 20 + 300 - 179 =
    // 141. The screen on the left ends at x = 0, so x is -534.
    const Case cases[] = {
        {"a large screen", {0, 0, 1920, 1080}, wanted},
        {"just fits", {0, 0, 997, 376}, wanted},
        {"1280x800 at scale 2", {0, 0, 640, 400}, {106, 197, 534, 179}},
        {"a panel at the top", {0, 220, 1280, 580}, {463, 220, 534, 179}},
        {"narrower than the frame", {10, 20, 400, 300}, {10, 141, 534, 179}},
        {"lower than the frame", {0, 0, 1280, 100}, {463, 0, 534, 179}},
        {"a second screen to the left", {-1280, 0, 1280, 800}, {-534, 197, 534, 179}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::PlaceOnScreen(wanted, c.available), c.placed);
    }
}

// At scale 2 on a 1280x800 screen the window's frame lies on the screen: the
// test runs itself in a child process with QT_SCALE_FACTOR=2 and that screen,
// which must be set before Qt starts.
TEST(Form1, AtScaleFactorTwoTheWholeFrameIsOnTheScreen) {
    // The variable also ends the recursion: the child finds it set to 2 and goes on to the real
    // checks, while the parent only starts the child and judges its exit code.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") != QStringLiteral("2")) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        // SMALL_SCREEN_CONFIG is a macro that must expand to a string literal, as it is joined to
        // the text before it at compile time.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=" SMALL_SCREEN_CONFIG));
        child.setProcessEnvironment(environment);
        // The child is this same executable, and the filter limits it to this one test. The name
        // in the filter has to follow if the test is renamed, or the child would run nothing.
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=Form1.AtScaleFactorTwoTheWholeFrameIsOnTheScreen")});
        ASSERT_TRUE(child.waitForFinished(60000));
        // The child's output is put into the failure message, since its own failed expectations
        // would not show otherwise.
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        return;
    }
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Qt reports geometry in device-independent pixels, so 1280x800 at scale 2 becomes 640x400.
    // This also confirms that the child got the small screen.
    ASSERT_EQ(area.size(), QSize(640, 400));
    ASSERT_LT(area.width(),
              app::kFormFrame.left + app::kFormFrame.width);  // the fixed place would not fit
    DialogRecorder dialogs;
    app::TForm1 form(TestSettings(), dialogs.Dialogs());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Leaves a moment for late move and resize events before the frame is read.
    QTest::qWait(50);
    EXPECT_TRUE(area.contains(form.frameGeometry()))
        << form.frameGeometry().x() << "," << form.frameGeometry().y() << " in " << area.width()
        << "x" << area.height();
    // The file dialog is made to fit as well.
    const auto chooser = app::MakeOpenDialog(&form, app::OpenimageFilter());
    app::FitDialogOnScreen(*chooser);
    EXPECT_LE(chooser->height(), area.height());
    EXPECT_LE(chooser->width(), area.width());
    // And the settings dialog: its fields scroll, its buttons stay in view.
    QTemporaryDir dir;
    app::SettingsFormStart start;
    start.firstRun = true;
    const keyring::PasswordStore store{std::chrono::seconds(2)};
    app::SettingsDialog settings(dir.filePath("settings.ini").toStdString(), store,
                                 std::move(start));
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    EXPECT_LE(settings.height(), area.height());
    EXPECT_LE(settings.width(), area.width());
    EXPECT_NE(settings.findChild<QWidget*>("FieldsScroll"), nullptr);
    // The button's far corner is mapped into the dialog's coordinates. If it lies inside the
    // dialog's rectangle, the button can be reached without enlarging the window.
    EXPECT_TRUE(settings.rect().contains(
        settings.OkButton()->mapTo(&settings, settings.OkButton()->rect().bottomRight())));
}

TEST(QtTranslations, TheStandardButtonsSpeakChinese) {
    // The box must be created after the translator is loaded, because the standard buttons get
    // their texts when they are made.
    QTranslator* translator = app::LoadQtTranslations(*qApp);
    ASSERT_NE(translator, nullptr) << "qt6-translations-l10n is not installed";
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    // The test ends the translator's life itself, so that later tests in this process get the
    // standard button texts they had before.
    QApplication::removeTranslator(translator);
    delete translator;
}

TEST(ApplicationTitle, IsTheTitleOfTheExecutablesName) {
    // This test program is app_tests; the rule is app::TitleFromFileName's.
    EXPECT_EQ(app::ApplicationTitle(), "app_tests");
}

}  // namespace
