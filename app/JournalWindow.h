#pragma once
// The 传真记录 window: the journal's rows over appcore's JournalModel, with
// its filters and buttons. It only draws; the texts and decisions are the
// layer's.

#include <QAbstractTableModel>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "appcore/BatchResend.h"
#include "appcore/JournalModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace app {

/// The rows as a table model: cells made when they are drawn, marked rows
/// (refused, failed, unknown) tinted, older rows read as the view scrolls.
class JournalTable : public QAbstractTableModel {
    Q_OBJECT

  public:
    /// Reads more rows into the model it is given; false when it could not.
    using Grow = std::function<bool(JournalModel& model)>;

    JournalTable(Grow grow, QObject* parent)
        : QAbstractTableModel(parent), grow_(std::move(grow)) {}
    /// Replaces the rows shown.
    void SetModel(JournalModel model);
    const std::vector<journal::SendRecord>& Rows() const noexcept { return model_.Rows(); }
    const JournalModel& Model() const noexcept { return model_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  private:
    Grow grow_;
    JournalModel model_;
};

class JournalWindow : public QWidget {
    Q_OBJECT

  public:
    /// The window over the journal at `journal`; loads its rows at once.
    /// With `settings`, the delivery reports are synced as it opens and on
    /// 刷新, on a worker: the window never waits for the gateway. Without
    /// them, or without `sends.resendBatch`, 仅重发失败的 stays off.
    JournalWindow(std::filesystem::path journal, JournalSends sends,
                  std::optional<fax::ServiceSettings> settings = std::nullopt,
                  QWidget* parent = nullptr);

    QLineEdit* const Filter;
    QComboBox* const OutcomeFilter;
    QTableView* const Table;
    QPushButton* const ResendButton;
    QPushButton* const ResendFailedButton;
    QPushButton* const OpenFolderButton;
    QPushButton* const ExportButton;
    QPushButton* const RefreshButton;
    QLabel* const Status;

    /// Reads the rows again with the filters as they are.
    void Reload();
    /// 刷新: the delivery reports' sync, then Reload; the rows only without
    /// settings. True while a sync runs.
    void Refresh();
    bool Syncing() const { return syncing_; }
    /// 再次发送 for the selected row.
    void ResendSelected();
    /// 仅重发失败的 for the selected row's batch: the checks, the balance
    /// read on a worker, the question, then the batch.
    void ResendFailedSelected();
    /// True while the balance for 仅重发失败的 is being read.
    bool ReadingBalance() const { return readingBalance_; }
    /// A send or a batch started or ended: the buttons follow, and once it
    /// has ended its rows are read in.
    void SendingChanged();
    /// The rows shown.
    const JournalTable& Rows() const { return *table_; }

  private:
    const journal::SendRecord* Selected() const;
    void OpenFolder();
    void Export();

    void Synced(const QString& text);
    void UpdateButtons();
    /// A question over this window whose default answer is No.
    bool AskDefaultNo(const std::string& question);
    void BalanceArrived(const FailedOfBatch& failed, const BalanceRead& balance);

    std::filesystem::path journal_;
    JournalSends sends_;
    std::optional<fax::ServiceSettings> settings_;
    bool syncing_ = false;
    bool readingBalance_ = false;
    JournalTable* const table_;
};

}  // namespace app
