#pragma once
// The date input of every form: free text read by the date parser when editing
// ends, single-key shortcuts while the field shows the held date, arrow and
// page keys at any time, and a calendar button. It always holds a date.

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

class QDialog;
class QLineEdit;
class QPushButton;

class SmartDateEdit : public QWidget {
    Q_OBJECT
public:
    // An invalid or missing initial date counts as today.
    explicit SmartDateEdit(const QDate& initial = QDate(), QWidget* parent = nullptr);
    explicit SmartDateEdit(QWidget* parent);
    ~SmartDateEdit() override;

    QDate date() const { return date_; }
    // Ignored unless qd is valid; clamped to the bounds; emits dateChanged only
    // when the held date really changes. Always re-renders the field.
    void setDate(const QDate& qd);
    void setDisplayFormat(const QString& fmt);
    // An invalid date removes that bound.
    void setMinimumDate(const QDate& qd);
    void setMaximumDate(const QDate& qd);
    // The calendar button is always there.
    void setCalendarPopup(bool on) { Q_UNUSED(on); }
    // Sizes the field and the button too; the button stays 30 px wide.
    void setFixedHeight(int h);

    QLineEdit* line_edit() const { return edit_; }
    QPushButton* calendar_button() const { return btn_; }
    // The open calendar popup, or nullptr.
    QDialog* popup() const { return popup_; }

Q_SIGNALS:
    void dateChanged(const QDate& date);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    // The field's least width: its widest date in the display format.
    void fit_width();
    QDate clamp(const QDate& qd) const;
    QString rendered_text() const;
    void commit_text();
    void flash_error();
    void show_popup();

    QString fmt_;
    QDate min_;
    QDate max_;
    QDate date_;
    QLineEdit* edit_ = nullptr;
    QPushButton* btn_ = nullptr;
    QPointer<QDialog> popup_;
};
