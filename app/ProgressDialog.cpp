#include "app/ProgressDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppTitle.h"
#include "fax/SendDocument.h"

namespace app {
namespace {

// Thousands grouped with commas whatever the user's locale, as the Chinese
// texts around the numbers expect.
QString Grouped(std::uint64_t value) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(static_cast<qulonglong>(value));
}

}  // namespace

QString SendingText() {
    return QStringLiteral("正在发送传真…");
}

QString WaitingForAnswerText() {
    return QStringLiteral("传真已全部发出，正在等待网关的应答…");
}

QString NoCancelAfterUploadText() {
    return QStringLiteral(
        "网关可能已经收到了这份传真，因此不能再取消；发送将在收到应答或超时后结束。");
}

QString CancellingText() {
    return QStringLiteral("正在取消发送…");
}

QString ClosingAfterSendText() {
    return QStringLiteral("窗口将在发送结束后关闭。");
}

int ProgressPercent(std::uint64_t sent, std::uint64_t total) {
    return fax::ProgressPercent(sent, total);
}

QString ProgressBytesText(std::uint64_t sent, std::uint64_t total) {
    return QStringLiteral("已发送 %1 / %2 字节（%3%）")
        .arg(Grouped(sent), Grouped(total), QString::number(ProgressPercent(sent, total)));
}

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent),
      status_(new QLabel(SendingText(), this)),
      bar_(new QProgressBar(this)),
      detail_(new QLabel(this)),
      note_(new QLabel(this)),
      cancel_(new QPushButton(QStringLiteral("取消"), this)) {
    setObjectName(QStringLiteral("SendProgress"));
    setWindowTitle(ApplicationTitle());
    setMinimumWidth(380);

    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setFormat(QStringLiteral("%p%"));
    note_->setWordWrap(true);
    note_->hide();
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
}

void ProgressDialog::SetProgress(std::uint64_t sent, std::uint64_t total) {
    bar_->setValue(ProgressPercent(sent, total));
    detail_->setText(ProgressBytesText(sent, total));
    if (total > 0 && sent >= total && !uploaded_) {
        uploaded_ = true;
        status_->setText(WaitingForAnswerText());
        note_->setText(NoCancelAfterUploadText());
        note_->show();
        cancel_->hide();
    }
}

void ProgressDialog::SetCancelling() {
    if (!CancelOffered()) {
        return;
    }
    cancelling_ = true;
    status_->setText(CancellingText());
    cancel_->hide();
}

void ProgressDialog::SetClosing() {
    QString text = ClosingAfterSendText();
    if (uploaded_) {
        text = NoCancelAfterUploadText() + QLatin1Char('\n') + text;
    }
    note_->setText(text);
    note_->show();
}

bool ProgressDialog::CancelOffered() const {
    return !uploaded_ && !cancelling_;
}

void ProgressDialog::reject() {
    if (CancelOffered()) {
        emit cancelRequested();
    }
    // Never closes itself: the window closes it when the send has ended.
}

}  // namespace app
