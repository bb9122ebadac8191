#pragma once
// The society reports page: the flats in arrears and the collection summary
// of a period, from which maintenance invoices are handed to the invoice
// sender. The tab in view reloads whenever the page is shown, the other
// when it is next opened. A tab whose report fails shows a warning line and
// stays empty; nothing escapes the page.

#include "core/platform/actor.h"
#include "app/services/register/flats_service.h"
#include "ui/kit/page.h"
#include "app/pages/common/widgets_fwd.h"

#include <QVector>
#include <QWidget>

class SmartDateEdit;

// A report tab over the flats' accounts, read afresh on each refresh; a
// report that fails shows the warning line instead of rows.
class FlatsReportTab : public QWidget {
    Q_OBJECT
public:
    virtual void refresh() = 0;
    QLabel* error_label() const { return error_; }

protected:
    FlatsReportTab(const FlatsService& flats, QWidget* parent) : QWidget(parent), flats_(flats) {}

    FlatsService flats_;
    QLabel* error_ = nullptr;
};

class DuesOutstandingTab : public FlatsReportTab {
    Q_OBJECT
public:
    explicit DuesOutstandingTab(const FlatsService& flats, QWidget* parent = nullptr);

    void refresh() override;
    record_table::RecordTable* table() const { return table_; }
    QLineEdit* filter() const { return filter_; }
    QLabel* total_label() const { return total_; }

private:
    QLineEdit* filter_ = nullptr;
    record_table::RecordTable* table_ = nullptr;
    QLabel* total_ = nullptr;
};

class CollectionSummaryTab : public FlatsReportTab {
    Q_OBJECT
public:
    CollectionSummaryTab(const FlatsService& flats, const QDate& period_start, QWidget* parent = nullptr);

    void refresh() override;
    // The flats of the selected rows, top to bottom as shown, each once.
    QVector<qint64> selected_flats() const;

    SmartDateEdit* from_date() const { return from_; }
    SmartDateEdit* to_date() const { return to_; }
    QLabel* billed_value() const { return billed_; }
    QLabel* received_value() const { return received_; }
    QLabel* net_value() const { return net_; }
    // Under the cards: the open demands the figures leave out; hidden when none are open.
    QLabel* unbooked_note() const { return unbooked_; }
    record_table::RecordTable* by_flat() const { return by_flat_; }
    record_table::RecordTable* by_mode() const { return by_mode_; }
    QPushButton* send_button() const { return send_; }

Q_SIGNALS:
    // The flats chosen for "Send invoices to selected →"; the invoice sender
    // takes it from here.
    void send_invoices_requested(const QVector<qint64>& flat_ids, const QString& from, const QString& to);

private:
    void on_send_invoices();

    SmartDateEdit* from_ = nullptr;
    SmartDateEdit* to_ = nullptr;
    QLabel* billed_ = nullptr;
    QLabel* received_ = nullptr;
    QLabel* net_ = nullptr;
    QLabel* unbooked_ = nullptr;
    record_table::RecordTable* by_flat_ = nullptr;
    record_table::RecordTable* by_mode_ = nullptr;
    QPushButton* send_ = nullptr;
};

class RWAReportsPage : public ScreenPage {
    Q_OBJECT
public:
    explicit RWAReportsPage(const CompanySession& session, QWidget* parent = nullptr);

    void refresh() override;
    // The tabs load while they are built.
    bool loads_when_built() const override { return true; }
    bool reloads_on_change_only() const override { return true; }
    DuesOutstandingTab* dues_tab() const { return dues_; }
    CollectionSummaryTab* collection_tab() const { return collection_; }
    QTabWidget* tabs() const { return tabs_; }

private:
    void load_current_tab();

    QTabWidget* tabs_ = nullptr;
    DuesOutstandingTab* dues_ = nullptr;
    CollectionSummaryTab* collection_ = nullptr;
    bool dues_stale_ = false;
    bool collection_stale_ = false;
    CompanySession session_;
    Actor actor_;
};

// The first day of the financial year holding `today`, from the company's
// own year start; 1 April when it cannot be read.
QDate financial_year_start(const CompanySession& session, const QDate& today);
