#pragma once
// The Day Book: the company's vouchers of a date range, newest first, with
// their count and totals; narrowed by type and by a search over narration,
// number and reference. Edit asks the window to open the voucher form;
// Delete cancels the voucher with a reason (audit-logged) through the
// posting core, which refuses dates in a closed year or a locked period.

#include "core/books/company_session.h"
#include "core/books/voucher_engine.h"
#include "core/platform/database.h"
#include "ui/kit/page.h"

#include <QVector>

#include <memory>
#include <optional>
#include <utility>

namespace bento {
class KPITile;
}
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SmartDateEdit;
class VoucherEngine;
namespace record_table {
class RecordTable;
}

class DayBookPage : public ScreenPage {
    Q_OBJECT
public:
    // The voucher id, on every cell of its row.
    static constexpr int VOUCHER_ID_ROLE = Qt::UserRole;
    // One fetch brings at most this many vouchers, the newest.
    static constexpr int FETCH_LIMIT = 1000;

    // The engine acts for the window's user: its permission check is the
    // page's too. The From date starts at the company's financial-year start.
    // Filled at once unless `fill_now` is false (a window that refreshes the
    // page on its visit, which follows at once, fills it then).
    explicit DayBookPage(const CompanySession& session, QWidget* parent = nullptr, bool fill_now = true);

    // Fetches the range again and re-applies the search text. A failure
    // keeps the rows shown and is reported in a box.
    void refresh() override;
    bool reloads_on_change_only() const override { return true; }

    void edit_selected();
    void delete_selected();

    // The page's widgets, built once with the page.
    struct Parts {
        SmartDateEdit* from_edit = nullptr;
        SmartDateEdit* to_edit = nullptr;
        QComboBox* type_filter = nullptr;
        QLineEdit* search_box = nullptr;
        QPushButton* edit_button = nullptr;
        QPushButton* delete_button = nullptr;
        record_table::RecordTable* table = nullptr;
        QLabel* total_label = nullptr;
        // Shown only when the rows listed (the range's, or a search's over
        // the whole range) reached FETCH_LIMIT.
        QLabel* limit_label = nullptr;
        bento::KPITile* count_tile = nullptr;
        bento::KPITile* receipts_tile = nullptr;
        bento::KPITile* payments_tile = nullptr;
        bento::KPITile* net_tile = nullptr;
    };
    const Parts& parts() const { return ui_; }

Q_SIGNALS:
    void voucher_edit_requested(qint64 voucher_id);

private:
    void build_ui();
    void populate_table(const QVector<VoucherListEntry>& rows);
    void show_range_figures(const VoucherEngine::RangeTotals& totals);
    void filter_table(const QString& text);
    // The voucher of the first selected row and its cancelled flag.
    std::pair<std::optional<qint64>, bool> selected_row_info() const;
    // The selected voucher while it is live; otherwise says why (press: the
    // key or button named in the hint) and gives none.
    std::optional<qint64> live_selection(const QString& press, const QString& cancelled_title,
                                         const QString& cancelled_text);
    void update_action_buttons();
    bool may_cancel() const;

    std::shared_ptr<VoucherEngine> engine_;
    QVector<VoucherListEntry> all_rows_;
    VoucherEngine::RangeTotals range_totals_;
    // The rows the table shows (the search applied), read by its columns.
    std::shared_ptr<const QVector<VoucherListEntry>> shown_;

    Parts ui_;
};
