/*
 * Shows the fax journal as a filtered table from which a fax can be sent again, exported or
 * brought up to date. The window keeps the journal's path and opens it for each load, with
 * failures told on the Status line. Reload builds a JournalModel and hands it to JournalTable,
 * which grows it through a callback as the view scrolls. Refresh and ResendFailedSelected talk to
 * the gateway on worker threads and queue the answers back to Synced and BalanceArrived; syncing_
 * and readingBalance_ hold off a second run meanwhile.
 */
#include "app/JournalWindow.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "app/AppTitle.h"
#include "fax/Paths.h"

namespace app {
namespace {

QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

// The reset clears the view's selection, and pointers taken from Rows() end here, so a caller that
// wants to keep a row must note its id first.
void JournalTable::SetModel(JournalModel model) {
    beginResetModel();
    model_ = std::move(model);
    endResetModel();
}

bool JournalTable::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && model_.MayHaveMore();
}

void JournalTable::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) {
        return;
    }
    // The load works on a copy because beginInsertRows must come before the row count changes,
    // while the number of new rows is known only after loading. A failed load leaves the shown
    // rows as they were.
    JournalModel grown = model_;
    if (!grow_(grown)) {
        return;
    }
    const int before = rowCount();
    const auto after = static_cast<int>(grown.Rows().size());
    // With 200 rows shown and 350 after the load, rows 200 to 349 are announced as new.
    if (after > before) {
        // Newest first: the rows shown stay where they are, older ones follow.
        beginInsertRows({}, before, after - 1);
        model_ = std::move(grown);
        endInsertRows();
    } else {
        // No row came, but the model is still taken over, so that MayHaveMore answers from the
        // latest load.
        model_ = std::move(grown);
    }
}

int JournalTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Rows().size());
}

int JournalTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(JournalColumns().size());
}

QVariant JournalTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const journal::SendRecord& row = Rows()[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            // Made only for the rows on screen, so a long journal opens at once.
            return Text(JournalCells(row)[static_cast<std::size_t>(index.column())]);
        case Qt::BackgroundRole:
            // An empty QVariant leaves an unmarked row with the view's own background.
            return IsMarked(row) ? QVariant(QBrush(QColor(255, 228, 225))) : QVariant();
        case Qt::ToolTipRole:
            return Text(row.intent.documentPath);
        default:
            return {};
    }
}

QVariant JournalTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return Text(JournalColumns()[static_cast<std::size_t>(section)]);
}

JournalWindow::JournalWindow(std::filesystem::path journal, JournalSends sends,
                             std::optional<fax::ServiceSettings> settings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      Filter(new QLineEdit(this)),
      OutcomeFilter(new QComboBox(this)),
      Table(new QTableView(this)),
      ResendButton(new QPushButton(QStringLiteral("再次发送"), this)),
      ResendFailedButton(new QPushButton(QStringLiteral("仅重发失败的"), this)),
      OpenFolderButton(new QPushButton(QStringLiteral("打开所在文件夹"), this)),
      ExportButton(new QPushButton(QStringLiteral("导出"), this)),
      RefreshButton(new QPushButton(QStringLiteral("刷新"), this)),
      Status(new QLabel(this)),
      journal_(std::move(journal)),
      sends_(std::move(sends)),
      settings_(std::move(settings)),
      table_(new JournalTable(
          [this](JournalModel& model) {
              // fetchMore calls this when the view nears its end. The journal is opened for this
              // one load, and false tells fetchMore to keep its rows.
              journal::Result<journal::Journal> store = journal::Journal::Open(journal_);
              const journal::Result<void> grown =
                  store ? model.LoadMore(*store) : fax::Unexpected(store.error());
              if (!grown) {
                  Status->setText(Text(JournalUnavailableText(grown.error())));
              }
              return static_cast<bool>(grown);
          },
          this)) {
    setObjectName(QStringLiteral("JournalWindow"));
    setWindowTitle(QStringLiteral("传真记录"));
    // Closing deletes the window, possibly while a worker is running, so the workers' answers
    // reach it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(980, 480);

    Filter->setObjectName(QStringLiteral("JournalFilter"));
    Filter->setPlaceholderText(QStringLiteral("按文件名、号码或编号查找"));
    Filter->setClearButtonEnabled(true);
    OutcomeFilter->setObjectName(QStringLiteral("OutcomeFilter"));
    // Items go in by the order of OutcomeChoices, because Reload uses the combo's index to look up
    // the outcome there.
    for (const auto& [label, outcome] : OutcomeChoices()) {
        OutcomeFilter->addItem(Text(label));
    }
    Table->setObjectName(QStringLiteral("JournalTable"));
    Table->setModel(table_);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at most is selected, which lets Selected take the front of the list.
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->hide();
    // Fixed row heights and no sizing by contents: nothing reads every row.
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table->horizontalHeader()->setStretchLastSection(true);
    // A twelve-digit id and the longest outcome text show whole.
    const QFontMetrics metrics = Table->fontMetrics();
    const int idWidth = metrics.horizontalAdvance(QStringLiteral("000000000000")) + 16;
    const int outcomeWidth =
        metrics.horizontalAdvance(Text(OutcomeText(journal::Outcome::Unknown))) + 16;
    for (const auto& [column, width] :
         {std::pair{0, 150}, {1, 190}, {2, 110}, {3, outcomeWidth}, {4, idWidth}}) {
        Table->setColumnWidth(column, width);
    }
    Status->setObjectName(QStringLiteral("JournalStatus"));
    Status->setWordWrap(true);
    Status->setTextFormat(Qt::PlainText);

    auto* filters = new QHBoxLayout;
    filters->addWidget(Filter, 1);
    filters->addWidget(OutcomeFilter);
    auto* buttons = new QHBoxLayout;
    ResendFailedButton->setObjectName(QStringLiteral("ResendFailedButton"));
    ResendFailedButton->setToolTip(
        QStringLiteral("把选中行所在一批中被拒绝或发送失败的号码再发一次，作为新的一批"));
    for (QPushButton* button :
         {ResendButton, ResendFailedButton, OpenFolderButton, ExportButton, RefreshButton}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(Table, 1);
    layout->addLayout(buttons);
    layout->addWidget(Status);

    // Connected only after the combo is filled: its first item already changes the current index
    // and would have run Reload too early.
    connect(Filter, &QLineEdit::textChanged, this, &JournalWindow::Reload);
    connect(OutcomeFilter, &QComboBox::currentIndexChanged, this, &JournalWindow::Reload);
    connect(ResendButton, &QPushButton::clicked, this, &JournalWindow::ResendSelected);
    connect(ResendFailedButton, &QPushButton::clicked, this, &JournalWindow::ResendFailedSelected);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(Table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &JournalWindow::UpdateButtons);
    connect(OpenFolderButton, &QPushButton::clicked, this, &JournalWindow::OpenFolder);
    connect(ExportButton, &QPushButton::clicked, this, &JournalWindow::Export);
    connect(RefreshButton, &QPushButton::clicked, this, &JournalWindow::Refresh);
    // The recorded rows show at once; Refresh then asks the gateway for news of them if there are
    // settings.
    Reload();
    Refresh();
}

// Brings the journal up to date with the gateway in the background; Synced then reloads the table.
// Without settings only the journal is read again, and a call during a running sync does nothing.
void JournalWindow::Refresh() {
    if (!settings_) {
        Reload();
        return;
    }
    if (syncing_) {
        return;
    }
    syncing_ = true;
    RefreshButton->setEnabled(false);
    Status->setText(QStringLiteral("正在向网关查询状态报告…"));
    // The gateway may take its time: the window stays usable meanwhile, and a
    // window closed before the answer just drops it.
    QPointer<JournalWindow> self(this);
    // The worker gets its own copies of the path and settings and reads no member, since the
    // window may be deleted before it ends.
    QThread* worker = QThread::create([self, journal = journal_, settings = *settings_] {
        const QString text = Text(SyncJournal(journal, settings));
        // Queued on qApp because the window may be gone. The test of self then runs on the thread
        // that deletes the window, so it cannot vanish between the test and the call.
        QMetaObject::invokeMethod(
            qApp,
            [self, text] {
                if (self != nullptr) {
                    self->Synced(text);
                }
            },
            Qt::QueuedConnection);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void JournalWindow::Synced(const QString& text) {
    syncing_ = false;
    RefreshButton->setEnabled(true);
    Reload();
    // Reload has just written its own Status text, the unmatched reports or an error. It is read
    // back and put on a line below the sync's result, so neither hides the other.
    const QString unmatched = Status->text();
    Status->setText(unmatched.isEmpty() ? text : text + QLatin1Char('\n') + unmatched);
}

void JournalWindow::Reload() {
    // The chosen row stays chosen wherever new rows put it: a row is known
    // by its id, never by its place.
    const journal::SendRecord* chosen = Selected();
    // The id is copied now because chosen points into the model that SetModel replaces. With
    // nothing chosen, 0 matches no row and the selection stays empty.
    const std::int64_t keep = chosen != nullptr ? chosen->id : 0;  // ids start at 1
    journal::Result<journal::Journal> store = journal::Journal::Open(journal_);
    if (!store) {
        // A journal that cannot be opened empties the table, while a failed load below leaves the
        // former rows showing.
        table_->SetModel({});
        Status->setText(Text(JournalUnavailableText(store.error())));
        return;
    }
    JournalModel model;
    // currentIndex is -1 when the combo has no current item; max makes that the first choice.
    const auto choice = static_cast<std::size_t>(std::max(0, OutcomeFilter->currentIndex()));
    if (const journal::Result<void> loaded =
            model.Load(*store, Filter->text().toStdString(), OutcomeChoices()[choice].second);
        !loaded) {
        Status->setText(Text(JournalUnavailableText(loaded.error())));
        return;
    }
    table_->SetModel(std::move(model));
    // The row may be missing under a new filter, and then nothing is selected.
    if (const std::optional<std::size_t> row = table_->Model().IndexOf(keep)) {
        Table->selectRow(static_cast<int>(*row));
    }
    // A model reset clears the selection without emitting selectionChanged, so the buttons must be
    // updated by hand.
    UpdateButtons();
    const auto unmatched = store->UnmatchedReports();
    // Also wipes an older message when there is no count to tell.
    Status->setText(unmatched ? Text(UnmatchedReportsText(*unmatched)) : QString());
}

// The pointer leads into the table's model and holds only until SetModel or fetchMore replaces
// that model; null when no row is selected.
const journal::SendRecord* JournalWindow::Selected() const {
    const QModelIndexList chosen = Table->selectionModel()->selectedRows();
    if (chosen.isEmpty()) {
        return nullptr;
    }
    return &table_->Rows()[static_cast<std::size_t>(chosen.front().row())];
}

// Enter falls on No, and only a press on Yes counts as consent.
bool JournalWindow::AskDefaultNo(const std::string& question) {
    return QMessageBox::question(this, ApplicationTitle(), Text(question),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void JournalWindow::ResendSelected() {
    const journal::SendRecord* row = Selected();
    if (row == nullptr) {
        Status->setText(QStringLiteral("请先在表中选中一行，再按“再次发送”。"));
        return;
    }
    // ConfirmResend makes the decision and gets the window's boxes as callbacks; the row is sent
    // only when it says yes and a resend callback is set.
    const bool go = ConfirmResend(
        *row,
        [this](const std::string& text) {
            QMessageBox::warning(this, ApplicationTitle(), Text(text));
        },
        [this](const std::string& question) { return AskDefaultNo(question); });
    if (go && sends_.resend) {
        sends_.resend(*row);
    }
}

void JournalWindow::SendingChanged() {
    UpdateButtons();
    // While a send is running, or without a busy callback, only the buttons change.
    if (sends_.busy && !sends_.busy()) {
        Reload();  // the rows it added, with their outcomes
    }
}

// Resending failed numbers needs settings for reading the balance, no balance read under way, and
// a selected row that OfferResendFailed accepts. Whatever changes one of these has to call this
// again.
void JournalWindow::UpdateButtons() {
    ResendFailedButton->setEnabled(settings_ && !readingBalance_ &&
                                   OfferResendFailed(Selected(), sends_));
}

void JournalWindow::ResendFailedSelected() {
    const journal::SendRecord* row = Selected();
    // The button's state stands for the conditions of UpdateButtons, among them that settings_ is
    // set, which the worker below dereferences.
    if (row == nullptr || !ResendFailedButton->isEnabled()) {
        return;
    }
    journal::Result<journal::Journal> store = journal::Journal::Open(journal_);
    // The failed numbers are looked up in the journal, since the table may be filtered or only
    // partly loaded.
    journal::Result<FailedOfBatch> failed =
        store ? FindFailedOfBatch(*store, *row) : fax::Unexpected(store.error());
    if (!failed) {
        Status->setText(Text(JournalUnavailableText(failed.error())));
        return;
    }
    const bool go = ConfirmResendFailed(
        *failed,
        [this](const std::string& text) {
            QMessageBox::information(this, ApplicationTitle(), Text(text));
        },
        [this](const std::string& question) { return AskDefaultNo(question); });
    if (!go) {
        return;
    }
    // The balance as before any batch, read off the window's thread.
    readingBalance_ = true;
    // With readingBalance_ set this turns the button off until BalanceArrived, so a second press
    // cannot start another read.
    UpdateButtons();
    Status->setText(QStringLiteral("正在读取账户余额…"));
    QPointer<JournalWindow> self(this);
    // Works as in Refresh: copies go to the worker, and the answer is dropped if the window has
    // closed.
    QThread* worker = QThread::create([self, failed = *failed, settings = *settings_] {
        BalanceRead balance = ReadBalance(settings);
        QMetaObject::invokeMethod(
            qApp,
            [self, failed, balance = std::move(balance)] {
                if (self != nullptr) {
                    self->BalanceArrived(failed, balance);
                }
            },
            Qt::QueuedConnection);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void JournalWindow::BalanceArrived(const FailedOfBatch& failed, const BalanceRead& balance) {
    readingBalance_ = false;
    Status->clear();
    // Unlike AskDefaultNo, the button that Enter presses depends here on the balance that was
    // read.
    const bool yes =
        QMessageBox::question(this, ApplicationTitle(), Text(ResendFailedQuestion(failed, balance)),
                              QMessageBox::Yes | QMessageBox::No,
                              ResendFailedDefault(balance) ? QMessageBox::Yes : QMessageBox::No) ==
        QMessageBox::Yes;
    // Called after a no as well, with the answer passed in. A sentence that comes back is shown;
    // an empty one leaves the Status line clear.
    if (const std::string wait = StartResendFailed(failed, yes, sends_); !wait.empty()) {
        Status->setText(Text(wait));
    }
    UpdateButtons();
}

void JournalWindow::OpenFolder() {
    if (const journal::SendRecord* row = Selected()) {
        // fromLocalFile escapes characters such as # in a folder name, which would otherwise cut
        // the URL short.
        QDesktopServices::openUrl(QUrl::fromLocalFile(Text(fax::Utf8Of(DocumentFolder(*row)))));
    }
}

void JournalWindow::Export() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("导出传真记录"),
                                                      QStringLiteral("传真记录.csv"),
                                                      QStringLiteral("CSV 文件 (*.csv)"));
    if (file.isEmpty()) {
        return;
    }
    journal::Result<journal::Journal> store = journal::Journal::Open(journal_);
    // Csv gets the open journal besides the model, so the export need not stop at the rows loaded
    // for scrolling.
    const journal::Result<std::string> all =
        store ? table_->Model().Csv(*store) : fax::Unexpected(store.error());
    // Checked before the file is opened, because Truncate would empty an existing export even if
    // the journal could not be read.
    if (!all) {
        Status->setText(Text(JournalUnavailableText(all.error())));
        return;
    }
    const std::string& csv = *all;
    QFile out(file);
    // write returns the number of bytes it took, or -1, so a short write counts as a failure too.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size())) {
        // Both values go into one arg call, so a %2 within the file name is not taken for the
        // place of the error text.
        Status->setText(
            QStringLiteral("无法写入“%1”：%2。请换一个位置再导出。").arg(file, out.errorString()));
        return;
    }
    Status->setText(QStringLiteral("已导出到“%1”。").arg(file));
}

}  // namespace app
