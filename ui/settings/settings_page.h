#pragma once
// The Settings page of the main window: a scrolling column of cards, each
// control writing its preference (or the company's row) the moment it is
// used. Building the page writes nothing; every visit re-reads the stored
// values into the controls, again without writing, so a value another
// screen stored (the setup wizard) shows at once and a stale control never
// writes an old value back.

#include "core/books/company_session.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/page.h"

#include <QHash>
#include <QJsonValue>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

class Navigator;
class QAbstractButton;
class QComboBox;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class SettingsPage : public ScreenPage {
    Q_OBJECT
public:
    using Option = std::pair<QJsonValue, QString>; // (stored value, display text)

    // The session's company settings; `window` for the window-wide ones
    // (theme, navigation, updates) and the product's cards.
    SettingsPage(const CompanySession& session, Navigator& window, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // Re-reads every control's stored value without writing.
    void refresh() override;
    bool loads_when_built() const override { return true; }

    // ---- builders, also for a product's own cards
    // A titled card appended to `parent_layout`; returns the card's own layout.
    static QVBoxLayout* pref_card(const QString& title, QVBoxLayout* parent_layout);
    // A tick box bound to a preference (truthy stored value ticks it).
    QWidget* pref_checkbox(const QString& label, const QString& hint, const QString& key, const QJsonValue& fallback);
    // A choice bound to a preference. A stored value no option carries keeps
    // an item of its own (`extra_text` names it), so it is shown and never
    // replaced; a whole number stored as text counts as that number.
    QWidget* pref_choice(const QString& label, const QString& hint, const QString& key, const QJsonValue& fallback,
                         const std::vector<Option>& options,
                         std::function<QString(const QJsonValue&)> extra_text = {});
    // A checkable choice button's style, from the live palette.
    static QString choice_btn_style(const QString& padding, int font_px, bool align_left);
    // A row of checkable buttons, one a (key, text) choice, entered in
    // `buttons`; a click calls `pick` with its key. The button of `current`
    // is checked now and on every reload.
    QHBoxLayout* choice_row(QHash<QString, QPointer<QAbstractButton>>& buttons,
                            const std::vector<std::pair<QString, QString>>& choices, int height, int padding_h,
                            int font_px, bool align_left, std::function<void(const QString&)> pick,
                            std::function<QString()> current);
    // Checks exactly the button of `chosen`.
    static void mark_buttons(const QHash<QString, QPointer<QAbstractButton>>& buttons, const QString& chosen);
    // The outlined accent style of link buttons, from the live palette.
    static QString link_btn_style();

    // ---- seams
    // Where "Applied" and similar notices go (a message box by default).
    void set_notice_sink(std::function<void(const QString& title, const QString& text)> sink);
    // Opens a web address (the desktop's browser by default).
    void set_url_opener(std::function<void(const QUrl&)> opener);
    // Seconds the AI key test waits to connect and for each part of the reply.
    static constexpr int AI_KEY_TEST_TIMEOUT_SECONDS = 20;

    // ---- what tests and the window reach
    QVBoxLayout* card_column() const { return column_; }
    // The card frames in column order (the product's ones included).
    QList<QWidget*> cards() const;
    const QHash<QString, QPointer<QAbstractButton>>& nav_mode_buttons() const { return nav_mode_btns_; }
    const QHash<QString, QPointer<QAbstractButton>>& date_format_buttons() const { return date_fmt_btns_; }
    const QHash<QString, QPointer<QAbstractButton>>& style_buttons() const { return style_btns_; }
    const QHash<QString, QPointer<QAbstractButton>>& theme_buttons() const { return theme_btns_; }
    // The tax card's boxes: GSTIN and TAN, or under the US profile the EIN
    // and the state (the others are then nullptr).
    QLineEdit* gstin_edit() const { return tax_edits_.value(QStringLiteral("gstin")); }
    QLineEdit* tan_edit() const { return tax_edits_.value(QStringLiteral("tan")); }
    QLineEdit* ein_edit() const { return tax_edits_.value(QStringLiteral("ein")); }
    QLineEdit* us_state_edit() const { return tax_edits_.value(QStringLiteral("us_state")); }
    // The cards' single widgets.
    struct Parts {
        QComboBox* fy_combo = nullptr;
        QLabel* fy_lock_label = nullptr;
        QLabel* fy_status = nullptr;
        QLabel* tax_status = nullptr;
        // The company's sales-tax rate, offered under the US sales-tax
        // profile only (nullptr otherwise).
        QDoubleSpinBox* sales_tax_edit = nullptr;
        QLineEdit* ai_key_edit = nullptr;
        QPushButton* ai_save_button = nullptr;
        QPushButton* ai_test_button = nullptr;
        QPushButton* ai_get_key_button = nullptr;
        QLabel* ai_key_status = nullptr;
        QLabel* version_label = nullptr;
        QPushButton* check_updates_button = nullptr;
    };
    const Parts& parts() const { return ui_; }
    bool ai_key_test_running() const { return ai_test_job_.running(); }

    // ---- actions of the controls
    void apply_nav_mode_choice(const QString& mode);
    void apply_date_format_choice(const QString& fmt);
    void apply_style(const QString& style);
    void choose_theme(const QString& mode);
    void save_fy_start(const QString& fy_start);
    // `field` is a box's column ("gstin", "tan"; "ein", "us_state" under the
    // US profile); anything else writes nothing.
    void save_company_field(const QString& field, const QString& value);
    // Writes the rate when it differs from the one the box was loaded with,
    // so a stored rate the box can only show clamped stays until changed.
    void save_sales_tax_rate(double rate);
    void save_ai_key();
    void test_ai_key();

    // The financial-year presets of this card, (start "MM-DD", label).
    static const std::vector<std::pair<QString, QString>>& fy_presets();

private:
    void build_nav_mode_card(QVBoxLayout* layout);
    void build_date_format_card(QVBoxLayout* layout);
    void build_theme_card(QVBoxLayout* layout);
    void build_updates_card(QVBoxLayout* layout);
    void build_label_style_card(QVBoxLayout* layout);
    void build_voucher_form_card(QVBoxLayout* layout);
    void build_fy_card(QVBoxLayout* layout);
    void build_tax_reg_card(QVBoxLayout* layout);
    void build_reco_card(QVBoxLayout* layout);
    void build_backup_card(QVBoxLayout* layout);
    void build_ai_key_card(QVBoxLayout* layout);
    void build_period_locks_card(QVBoxLayout* layout);
    void build_extra_cards(QVBoxLayout* layout);

    bool may_edit_company() const;
    void load_fy();
    void load_tax();
    void set_ai_status(const QString& text, const char* colour);
    void set_ai_busy(bool busy);
    void notice(const QString& title, const QString& text);

    CompanySession session_;
    Navigator& window_;
    QVBoxLayout* column_ = nullptr;
    std::vector<std::function<void()>> reloaders_;
    std::function<void(const QString&, const QString&)> notice_sink_;
    std::function<void(const QUrl&)> url_opener_;

    QHash<QString, QPointer<QAbstractButton>> nav_mode_btns_;
    QHash<QString, QPointer<QAbstractButton>> date_fmt_btns_;
    QHash<QString, QPointer<QAbstractButton>> style_btns_;
    QHash<QString, QPointer<QAbstractButton>> theme_btns_;

    Parts ui_;
    QHash<QString, QLineEdit*> tax_edits_; // column -> its box
    QHash<QString, QString> stored_tax_; // column -> value as stored
    double shown_sales_tax_ = 0.0;
    Job ai_test_job_;
};
