// Button2Click: the filter, cancel, a chosen file; and the real Openimage.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"
#include "app/Unit1.h"

namespace {

using apptest::DialogRecorder;
using apptest::ModalCatcher;
using apptest::TestSettings;

// The recorder is given no file answer here, which stands for a cancelled dialog. Two clicks must
// leave two equal entries, so a form that asked only once, or changed its filter after the first
// click, would fail.
TEST(Button2Click, AsksWithTheDocFilterOnEveryClickAndCancelChangesNothing) {
    DialogRecorder dialogs;
    app::TForm1 form(TestSettings(), dialogs.Dialogs());
    QTest::keyClicks(form.Edit2, "/typed/by/hand.pdf");

    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QTest::mouseClick(form.Button2, Qt::LeftButton);

    EXPECT_EQ(dialogs.filters, (std::vector<QString>{QStringLiteral("文件 (*.doc)"),
                                                     QStringLiteral("文件 (*.doc)")}));
    EXPECT_EQ(dialogs.parents, (std::vector<QWidget*>{&form, &form}));
    EXPECT_EQ(form.Edit2->text(), "/typed/by/hand.pdf");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST(Button2Click, AChosenFileReplacesThePath) {
    DialogRecorder dialogs;
    // The answer holds Chinese characters, so a path that lost its Unicode on the way into Edit2
    // would show.
    dialogs.fileAnswer = QStringLiteral("/home/user/文档/chosen.doc");
    app::TForm1 form(TestSettings(), dialogs.Dialogs());
    form.Edit2->setText("something typed");

    QTest::mouseClick(form.Button2, Qt::LeftButton);

    EXPECT_EQ(form.Edit2->text(), QStringLiteral("/home/user/文档/chosen.doc"));
}

TEST(Openimage, IsAModalResizableOpenDialogForOneDocFile) {
    QWidget parent;
    // The dialog is built but not shown; the checks below read its properties, so this test needs
    // no event loop and nobody to close a modal window.
    const auto dialog = app::MakeOpenDialog(&parent, app::OpenimageFilter());
    EXPECT_EQ(app::OpenimageFilter(), QStringLiteral("文件 (*.doc)"));
    EXPECT_EQ(dialog->objectName(), "Openimage");
    EXPECT_EQ(dialog->parentWidget(), &parent);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("文件 (*.doc)")});
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // With an empty default suffix, QFileDialog adds no extension to a name typed without one.
    EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
    EXPECT_TRUE(dialog->isSizeGripEnabled());
    EXPECT_TRUE(dialog->isModal());
}

class RealOpenimage : public ::testing::Test {
  protected:
    QTemporaryDir dir_;
    QString chosen_;
    // Both files are created empty and closed when their QFile goes out of scope. Only letter.doc
    // matches the *.doc filter. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override {
        chosen_ = dir_.filePath("letter.doc");
        QFile file(chosen_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QFile other(dir_.filePath("picture.pdf"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
};

TEST_F(RealOpenimage, ConfirmingAFileFillsThePath) {
    app::TForm1 form(TestSettings());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // The catcher has to exist before the click: the click opens a modal dialog and does not
    // return until something closes it, which is this lambda's job.
    ModalCatcher catcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "Openimage");
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("文件 (*.doc)")});
        EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("文件 (*.doc)"));
        EXPECT_TRUE(dialog->isModal());
        dialog->selectFile(chosen_);
        // QFileDialog declares accept() protected, while QDialog has it public. The call is
        // virtual, so going through the base still runs QFileDialog's version with its check that
        // the file exists.
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, checked
    });
    QTest::mouseClick(form.Button2, Qt::LeftButton);

    // The count proves that the lambda ran; without a caught dialog, the expectations inside it
    // would be skipped silently.
    EXPECT_EQ(catcher.Caught(), 1);
    EXPECT_EQ(form.Edit2->text(), chosen_);
}

TEST_F(RealOpenimage, CancelLeavesATypedPathUntouched) {
    app::TForm1 form(TestSettings());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::keyClicks(form.Edit2, "typed.pdf");

    ModalCatcher catcher([](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    });
    QTest::mouseClick(form.Button2, Qt::LeftButton);

    EXPECT_EQ(catcher.Caught(), 1);
    EXPECT_EQ(form.Edit2->text(), "typed.pdf");
}

}  // namespace
