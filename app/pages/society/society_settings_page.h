#pragma once
// The committee's one screen for the society profile (name, address, contact,
// GST numbers or under the US edition the EIN, unit type, how residents pay)
// and the society's logo and payment QR pictures.
//
// Editing needs the edit_settings permission; without it the page shows the
// profile read-only. The page reloads whenever it is shown unless the user has
// unsaved edits, and a save writes only the fields the user changed.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "app/pages/society/society_images.h"
#include "app/services/society/society_profile.h"
#include "core/platform/database.h"
#include "ui/kit/page.h"
#include "app/pages/common/widgets_fwd.h"

#include <QPair>
#include <QString>
#include <QVector>

#include <functional>

class QBoxLayout;

class SocietySettingsPage : public ScreenPage, public ActsForUser {
    Q_OBJECT
public:
    // Asks for a picture to upload; an empty answer means cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

    explicit SocietySettingsPage(const CompanySession& session, QWidget* parent = nullptr);

    // Re-reads the profile unless the form holds unsaved edits; the pictures
    // and the permission state are always brought up to date.
    void refresh() override;
    // The constructor reads the profile and the pictures.
    bool loads_when_built() const override { return true; }

    const Database& database() const { return db_; }
    qint64 company_id() const { return company_id_; }

    bool has_unsaved_edits() const;
    bool can_edit() const;
    // The fields as they stand, untrimmed.
    SocietyProfile form_values() const;
    // The profile as it was last read from the company file.
    const SocietyProfile& loaded_profile() const { return loaded_; }

    // Replaces the open-file dialog (tests, scripted use).
    void set_file_chooser(FileChooser chooser) { choose_file_ = std::move(chooser); }

    QLineEdit* name_edit() const { return name_edit_; }
    QPlainTextEdit* address_edit() const { return address_edit_; }
    QLineEdit* city_edit() const { return city_edit_; }
    QLineEdit* state_edit() const { return state_edit_; }
    QLineEdit* pincode_edit() const { return pincode_edit_; }
    QLineEdit* phone_edit() const { return phone_edit_; }
    QLineEdit* email_edit() const { return email_edit_; }
    QLineEdit* gstin_edit() const { return gstin_edit_; }
    QLineEdit* state_code_edit() const { return state_code_edit_; }
    QLineEdit* pan_edit() const { return pan_edit_; }
    // Shown under the US edition only, as the GST numbers only under India's.
    QLineEdit* ein_edit() const { return ein_edit_; }
    QComboBox* unit_type_combo() const { return unit_type_combo_; }
    QComboBox* area_unit_combo() const { return area_unit_combo_; }
    QLineEdit* pay_upi_edit() const { return pay_upi_edit_; }
    QLineEdit* pay_link_label_edit() const { return pay_link_label_edit_; }
    QLineEdit* pay_link_url_edit() const { return pay_link_url_edit_; }
    QPushButton* save_btn() const { return save_btn_; }
    QLabel* notice_label() const { return notice_label_; }
    QLabel* logo_preview() const { return logo_.preview; }
    QPushButton* upload_btn() const { return logo_.upload; }
    QPushButton* remove_btn() const { return logo_.remove; }
    QLabel* payqr_preview() const { return payqr_.preview; }
    QPushButton* payqr_upload_btn() const { return payqr_.upload; }
    QPushButton* payqr_remove_btn() const { return payqr_.remove; }
    QPushButton* broadcast_settings_btn() const { return broadcast_settings_btn_; }
    QPushButton* whatsapp_settings_btn() const { return whatsapp_settings_btn_; }

    // Links from other screens: "messaging" scrolls to the Messaging row and
    // puts the focus on its e-mail and SMS settings; other keys change nothing.
    Q_INVOKABLE void select_sub_tab(const QString& key);

    // Selects the first item whose data equals `value`; no match keeps the
    // current item.
    static void set_combo(QComboBox* combo, const QString& value);

Q_SIGNALS:
    // After a save, an upload or a removal succeeded.
    void society_changed();

public Q_SLOTS:
    void save();
    void upload_logo() { upload_image(SocietyImage::Logo); }
    void remove_logo() { remove_image(SocietyImage::Logo); }
    void upload_payqr() { upload_image(SocietyImage::PayQr); }
    void remove_payqr() { remove_image(SocietyImage::PayQr); }
    // The e-mail/SMS and the WhatsApp settings dialogs (edit_broadcasts).
    void open_broadcast_settings();
    void open_whatsapp_settings();

public:
    void act_for(const Actor& actor) override;
    // The form and its saves only for edit_settings; the messaging doors for
    // edit_broadcasts.
    void apply_permissions() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // A picture's preview and its upload and remove buttons.
    struct PictureControls {
        QLabel* preview = nullptr;
        QPushButton* upload = nullptr;
        QPushButton* remove = nullptr;
    };

    void build_ui();
    // Builds the picture's preview into row and its buttons into buttons.
    void add_picture(SocietyImage kind, QBoxLayout* row, QBoxLayout* buttons, const QString& upload_text);
    PictureControls& controls(SocietyImage kind) { return kind == SocietyImage::Logo ? logo_ : payqr_; }
    QFrame* build_logo_card();
    QFrame* build_form_card();
    void load();
    void fill(const SocietyProfile& p);
    void apply_styles();
    void show_notice();
    void refresh_previews();
    void refresh_preview(SocietyImage kind);
    void upload_image(SocietyImage kind);
    void remove_image(SocietyImage kind);
    void audit_payment_change(const SocietyProfile& saved);
    QWidget* widget_for(ProfileField field) const;
    // The one-line fields, each with the profile member it shows.
    QVector<QPair<QString SocietyProfile::*, QLineEdit*>> line_fields() const;

    CompanySession session_;
    Database db_;
    qint64 company_id_;
    SocietyProfile loaded_;   // as stored
    SocietyProfile baseline_; // as the fields showed it after loading
    bool loaded_ok_ = false;
    QString load_error_;
    bool styling_ = false;
    FileChooser choose_file_;

    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* notice_label_ = nullptr;
    QFrame* logo_card_ = nullptr;
    QFrame* form_card_ = nullptr;
    QLabel* logo_hint_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QPlainTextEdit* address_edit_ = nullptr;
    QLineEdit* city_edit_ = nullptr;
    QLineEdit* state_edit_ = nullptr;
    QLineEdit* pincode_edit_ = nullptr;
    QLineEdit* phone_edit_ = nullptr;
    QLineEdit* email_edit_ = nullptr;
    QLineEdit* gstin_edit_ = nullptr;
    QLineEdit* state_code_edit_ = nullptr;
    QLineEdit* pan_edit_ = nullptr;
    QLineEdit* ein_edit_ = nullptr;
    QComboBox* unit_type_combo_ = nullptr;
    QComboBox* area_unit_combo_ = nullptr;
    QLineEdit* pay_upi_edit_ = nullptr;
    QLineEdit* pay_link_label_edit_ = nullptr;
    QLineEdit* pay_link_url_edit_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    PictureControls logo_;
    PictureControls payqr_;
    QPushButton* broadcast_settings_btn_ = nullptr;
    QPushButton* whatsapp_settings_btn_ = nullptr;
    Actor actor_;
};
