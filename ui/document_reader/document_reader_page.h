#pragma once
// The one-file AI document reader: drop a document, pick its type, read it
// with the AI document services on a worker, review the transactions found
// and post the ticked ones as vouchers. No menu opens it; a host may place it.

#include "ai/voucher_ai.h"
#include "core/platform/actor.h"
#include "ui/kit/job_runner.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class AccountTree;
class DropZone;
class ProcessThread;
class ReportsEngine;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
namespace record_table {
class RecordTable;
}
namespace ai {
struct ExtractionResult;
}

class DocumentReaderPage : public QWidget {
    Q_OBJECT
public:
    // (key, label) of each document type, in combo order.
    static const QList<QPair<QString, QString>>& DOC_TYPES();

    // `engine` and `tree` must outlive the page. Posting acts for `actor`
    // and needs its "edit_accounts".
    DocumentReaderPage(const ReportsEngine& engine, const AccountTree& tree, const Actor& actor,
                       QWidget* parent = nullptr);

    void on_file_dropped(const QString& path);
    // Keeps `key` protected as the page's own key; a failure is shown.
    void save_api_key(const QString& key);
    void show_locked_prompt();

    void process();
    void on_progress(const QString& msg);
    void on_error(const QString& msg);
    void on_finished(const QList<ai::ExtractedVoucher>& vouchers, const ai::ExtractionResult& result);
    void fill_review_table(const QList<ai::ExtractedVoucher>& vouchers);
    void on_filter_changed(const QString& text);
    void update_count();
    void select_all(bool checked);
    void post_selected();

    // For the host and tests.
    const QString& current_file() const { return current_file_; }
    const QString& api_key() const { return api_key_; }
    const QList<ai::ExtractedVoucher>& vouchers() const { return vouchers_; }
    // The page's widgets, for tests.
    struct Parts {
        DropZone* drop_zone = nullptr;
        QComboBox* doc_type_combo = nullptr;
        QPushButton* process_button = nullptr;
        QProgressBar* progress_bar = nullptr;
        QLabel* status_label = nullptr;
        QLineEdit* filter_edit = nullptr;
        record_table::RecordTable* table = nullptr;
        QLabel* total_label = nullptr;
        QLabel* count_label = nullptr;
        QPushButton* post_button = nullptr;
    };
    const Parts& parts() const { return ui_; }
    // The job of the latest run (empty before the first).
    const Job& job() const { return job_; }

    // The voucher record a shown table row holds (the link survives sorting).
    int voucher_index_of_row(int row) const;

private:
    void build();
    bool can_post() const;

    const ReportsEngine& engine_;
    const AccountTree& tree_;
    Actor actor_;
    QList<ai::ExtractedVoucher> vouchers_;
    // Each voucher's tick, by its index in vouchers_.
    QVector<bool> ticked_;
    Job job_;
    QString current_file_;
    QString api_key_;

    Parts ui_;
};
