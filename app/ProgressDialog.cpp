/*
 * Draws the state of a running send and passes on the user's wish to stop it. SetTexts copies one
 * ProgressText into the widgets and remembers whether cancelling is offered; reject reads that
 * flag and emits cancelRequested instead of closing.
 */
#include "app/ProgressDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppTitle.h"

namespace app {

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent),
      status_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      detail_(new QLabel(this)),
      note_(new QLabel(this)),
      cancel_(new QPushButton(QString::fromStdString(CancelButtonUtf8()), this)) {
    setObjectName(QStringLiteral("SendProgress"));
    setWindowTitle(ApplicationTitle());
    setMinimumWidth(380);

    bar_->setRange(0, 100);
    bar_->setFormat(QStringLiteral("%p%"));
    note_->setWordWrap(true);
    // Buttons in a QDialog are auto-default, so without this Enter could press Cancel and ask to
    // stop the send.
    cancel_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    layout->addWidget(detail_);
    layout->addWidget(note_);
    layout->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &ProgressDialog::reject);
    // Starts from the texts for empty figures, so the labels, the button and cancelOffered_ agree
    // before the first update.
    SetTexts(ProgressTextFor({}));
}

void ProgressDialog::SetTexts(const ProgressText& text) {
    status_->setText(QString::fromStdString(text.status));
    bar_->setValue(text.percent);
    detail_->setText(QString::fromStdString(text.bytes));
    note_->setText(QString::fromStdString(text.note));
    note_->setVisible(!text.note.empty());
    cancelOffered_ = text.cancelShown;
    cancel_->setVisible(text.cancelShown);
}

// QDialog's close event calls this as well and ignores the close while the dialog stays visible,
// so the close button cannot dismiss it either.
void ProgressDialog::reject() {
    if (CancelOffered()) {
        emit cancelRequested();
    }
    // Never closes itself: the window closes it when the send has ended.
}

}  // namespace app
