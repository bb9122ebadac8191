#pragma once
// The print preview of pages made on a worker (ui/kit/print_pages.h): the
// pages one below the other on the paper they print on, only those in view
// drawn from their recordings, so thousands of pages scroll as one does;
// zoom, the page in view, and Print, which sends the same recordings to the
// printer chosen on a worker, with its progress and a Cancel. Closing the
// preview while it prints stops the print and waits for its worker, which
// stops between two pages; a stopped print is aborted (a PDF file's part
// is removed).

#include "ui/kit/job_runner.h"
#include "ui/kit/print_pages.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAbstractScrollArea;
class QLabel;
class QPrinter;
class QPushButton;
class WorkProgress;

class PrintPreview : public QDialog {
    Q_OBJECT
public:
    PrintPreview(std::shared_ptr<const print_pages::Pages> pages, const QString& title, QWidget* parent = nullptr);
    ~PrintPreview() override;

    // Sets up the printer chosen for Print (set up for the pages already);
    // false when the user cancels. None: Qt's print dialog.
    using ChoosePrinter = std::function<bool(QWidget* parent, QPrinter& printer)>;
    void set_choose_printer(ChoosePrinter choose) { choose_ = std::move(choose); }
    // Told how a print ended: an empty sentence when every page was sent;
    // none: a failure is shown in a warning box.
    void set_print_ended(std::function<void(const QString& error)> ended) { ended_ = std::move(ended); }

    int page_count() const;
    // The page across the middle of the view (0 for the first).
    int page_in_view() const;
    void show_page(int index);
    // 1 is the paper's real size on the screen.
    double zoom() const { return zoom_; }
    void set_zoom(double zoom);

    // Chooses the printer, then prints every page on a worker.
    void print();
    bool printing() const { return print_job_.running(); }
    void cancel_print();

    QPushButton* print_button() const { return print_btn_; }
    WorkProgress* print_progress() const { return progress_; }
    QAbstractScrollArea* view() const { return view_; }

private:
    void update_page_label();

    std::shared_ptr<const print_pages::Pages> pages_;
    QAbstractScrollArea* view_ = nullptr;
    QLabel* page_lbl_ = nullptr;
    QPushButton* print_btn_ = nullptr;
    WorkProgress* progress_ = nullptr;
    double zoom_ = 1.0;
    ChoosePrinter choose_;
    std::function<void(const QString&)> ended_;
    Job print_job_;
};
