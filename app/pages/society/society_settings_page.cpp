/*
 * Shows and edits the society's profile, its logo and its payment QR, and opens the dialogs of the
 * messaging channels. The constructor builds the widgets, loads the profile into them, then
 * applies colours and permissions, since the later steps use what the earlier ones set. load keeps
 * two copies: loaded_ is the profile as stored, baseline_ the same profile as the fields show it,
 * and unsaved edits are the difference between form and baseline_. Profile edits wait for Save,
 * while pictures are written or deleted at once. Controls depend on actor_ and loaded_ok_, so
 * apply_permissions must follow a change of either.
 */
#include "app/pages/society/society_settings_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/messaging_setup.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/messaging/broadcast_settings_dialog.h"
#include "app/pages/common/session_host.h"
#include "app/pages/messaging/whatsapp_settings_dialog.h"
#include "app/services/users/auth.h"
#include "app/services/users/settings.h"
#include "core/platform/errors.h"
#include "ui/kit/error_box.h"
#include "ui/kit/theme.h"
#include "ui/kit/wheel_guard.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString EDIT_SETTINGS = QLatin1String(auth::EDIT_SETTINGS);
// The messaging channels' settings go with the broadcasts.
const QString EDIT_BROADCASTS = QLatin1String(auth::EDIT_BROADCASTS);
// Narrows the file dialog by extension only; society_images::upload decides by content.
const QString IMAGE_FILTER = QStringLiteral("Images (*.png *.jpg *.jpeg *.webp)");
// The preview labels are fixed at these sizes and the pictures are scaled to fit inside them.
const QSize LOGO_BOX(160, 90);
const QSize PAYQR_BOX(90, 90);

// Looks the colour up at each call. Style texts built from it hold a copy, which is why
// apply_styles has to run again after a theme switch.
QString c(const char* key) { return theme::at(QLatin1String(key)); }

// A max_length of 0 leaves Qt's own limit in place. With a limit set, a longer text is cut when it
// is filled in, not only when it is typed.
QLineEdit* line_edit(const QString& placeholder, int max_length = 0)
{
    auto* e = new QLineEdit;
    e->setPlaceholderText(placeholder);
    e->setFixedHeight(32);
    if (max_length > 0)
        e->setMaxLength(max_length);
    return e;
}

// As tall as a line edit, so the text sits level with the field's text.
QLabel* row_label(const QString& text)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumHeight(32);
    return l;
}

// Lays the widgets side by side in one form row, sharing the width by the given numbers: 2, 2 and
// 1 give the third cell about a fifth.
QGridLayout* grid_row(std::initializer_list<std::pair<QWidget*, int>> cells)
{
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(8);
    g->setContentsMargins(0, 0, 0, 0);
    int col = 0;
    for (const auto& [w, stretch] : cells) {
        g->addWidget(w, 0, col);
        g->setColumnStretch(col, stretch);
        ++col;
    }
    return g;
}

// Returns the hex digest, or an empty string when the file cannot be opened, so an unreadable old
// picture does not stop an upload or a removal. The file is fed to the hash as a stream instead of
// being loaded whole.
QString file_sha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

// What the audit log keeps of a stored picture: never the folder, which may
// name the user.
AuditSnapshot picture_snapshot(const QString& path, const QString& sha256)
{
    return {{QStringLiteral("file"), QFileInfo(path).fileName()}, {QStringLiteral("sha256"), sha256}};
}

// Joins verb and picture into the audit action: "upload" with the logo gives "upload_logo",
// "remove" with the QR gives "remove_payqr".
QString image_action(const char* verb, SocietyImage kind)
{
    return QLatin1String(verb) + (kind == SocietyImage::Logo ? QLatin1String("_logo") : QLatin1String("_payqr"));
}

} // namespace

// The order matters: load fills widgets that build_ui makes, and both apply_styles and
// apply_permissions show the notice, which depends on whether load succeeded.
SocietySettingsPage::SocietySettingsPage(const CompanySession& session, QWidget* parent)
    : ScreenPage(parent), session_(session), db_(session.db), company_id_(session.company_id), actor_(session.actor)
{
    set_audit_context(this, session_);
    // The file dialog is reached through a member, so the chooser can be exchanged without
    // touching upload_image. Whatever takes its place must return an empty string for a cancelled
    // choice.
    choose_file_ = [](QWidget* p, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(p, title, QString(), filter);
    };
    build_ui();
    load();
    apply_styles();
    apply_permissions();
}

// ---------------------------------------------------------------- layout

void SocietySettingsPage::build_ui()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    wheel_guard::guard_wheel(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* host = new QWidget;
    auto* v = new QVBoxLayout(host);
    v->setContentsMargins(24, 18, 24, 24);
    v->setSpacing(14);

    title_ = new QLabel(QStringLiteral("Society Settings"));
    title_->setObjectName(QStringLiteral("page_title"));
    title_->setIndent(0);
    v->addWidget(title_);
    subtitle_ = new QLabel(QStringLiteral("Society profile. Saved values flow through to invoice headers, the home "
                                          "dashboard, broadcast templates and the visitor-pass message."));
    subtitle_->setWordWrap(true);
    v->addWidget(subtitle_);

    // Starts hidden and empty; show_notice decides on its text, colour and visibility.
    notice_label_ = new QLabel;
    notice_label_->setWordWrap(true);
    notice_label_->hide();
    v->addWidget(notice_label_);

    logo_card_ = build_logo_card();
    v->addWidget(logo_card_);
    form_card_ = build_form_card();
    v->addWidget(form_card_);

    auto* save_row = new QHBoxLayout;
    save_row->addStretch(1);
    save_btn_ = new QPushButton(QStringLiteral("Save"));
    save_btn_->setObjectName(QStringLiteral("btn_primary"));
    save_btn_->setFixedHeight(36);
    connect(save_btn_, &QPushButton::clicked, this, &SocietySettingsPage::save);
    save_row->addWidget(save_btn_);
    v->addLayout(save_row);

    // The messaging channels keep their credentials in dialogs of their own.
    auto* messaging_row = new QHBoxLayout;
    messaging_row->addWidget(new QLabel(QStringLiteral("Messaging")));
    broadcast_settings_btn_ = new QPushButton(QStringLiteral("Broadcast settings…"));
    whatsapp_settings_btn_ = new QPushButton(QStringLiteral("WhatsApp / Meta settings…"));
    connect(broadcast_settings_btn_, &QPushButton::clicked, this, &SocietySettingsPage::open_broadcast_settings);
    connect(whatsapp_settings_btn_, &QPushButton::clicked, this, &SocietySettingsPage::open_whatsapp_settings);
    messaging_row->addWidget(broadcast_settings_btn_);
    messaging_row->addWidget(whatsapp_settings_btn_);
    messaging_row->addStretch(1);
    v->addLayout(messaging_row);
    v->addStretch(1);

    // Set last, when the host's layout is complete: a scroll area expects the layout to be in
    // place before it is given the widget.
    scroll->setWidget(host);
}

// framed_box hands back the frame through card and its layout as the result. The object name must
// stay the same as in the selector apply_styles uses, or the card loses its background and border.
QFrame* SocietySettingsPage::build_logo_card()
{
    QFrame* card = nullptr;
    QBoxLayout* h = page_frame::framed_box(card, nullptr, QStringLiteral("society_logo_card"), Qt::Horizontal,
                                           QMargins(16, 14, 16, 14), 16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Puts the preview into the card's row first, so it stands to the left of the text. The
    // buttons go into their own layout, which is placed under the hint further down.
    add_picture(SocietyImage::Logo, h, buttons, QStringLiteral("Upload…"));

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    auto* heading = new QLabel(QStringLiteral("Society logo"));
    heading->setStyleSheet(QStringLiteral("font-weight:600;"));
    right->addWidget(heading);
    logo_hint_ = new QLabel(QStringLiteral("PNG / JPG. Used on the home page, sidebar thumbnail, invoice headers and "
                                           "the visitor-pass message."));
    logo_hint_->setWordWrap(true);
    right->addWidget(logo_hint_);
    right->addLayout(buttons);
    h->addLayout(right, 1);
    return card;
}

// Makes the preview, Upload and Remove controls of one picture and records them in controls(kind),
// where refresh_preview and apply_permissions find them. The preview goes into row and the buttons
// into buttons, so the caller decides how they are arranged. The local c hides the colour helper
// of that name here.
void SocietySettingsPage::add_picture(SocietyImage kind, QBoxLayout* row, QBoxLayout* buttons, const QString& upload_text)
{
    PictureControls& c = controls(kind);
    c.preview = new QLabel;
    c.preview->setFixedSize(kind == SocietyImage::Logo ? LOGO_BOX : PAYQR_BOX);
    c.preview->setAlignment(Qt::AlignCenter);
    row->addWidget(c.preview);
    c.upload = new QPushButton(upload_text);
    c.remove = new QPushButton(QStringLiteral("Remove"));
    // kind is captured by value, as the parameter is gone by the time the button is clicked.
    connect(c.upload, &QPushButton::clicked, this, [this, kind] { upload_image(kind); });
    connect(c.remove, &QPushButton::clicked, this, [this, kind] { remove_image(kind); });
    buttons->addWidget(c.upload);
    buttons->addWidget(c.remove);
    buttons->addStretch(1);
}

// Builds the fields for one edition, chosen once here; a page already built keeps its labels and
// limits. The fields of both editions are created either way, because line_fields lists them all
// and its users call into each one without a null test.
QFrame* SocietySettingsPage::build_form_card()
{
    QFrame* card = nullptr;
    QBoxLayout* v = page_frame::framed_box(card, nullptr, QStringLiteral("society_form_card"), Qt::Vertical,
                                           QMargins(18, 14, 18, 16), 10);
    auto* form = new QFormLayout;
    form->setSpacing(8);
    form->setLabelAlignment(Qt::AlignRight);
    v->addLayout(form);

    // The form follows the company's country: the US edition has a ZIP code
    // and an EIN where India has a PIN code and its GST numbers.
    const bool us = SocietyProfileService::us_edition();
    name_edit_ = line_edit(us ? QStringLiteral("e.g. Sunshine Condominium HOA")
                              : QStringLiteral("e.g. Sunshine Apartments CHS"));
    form->addRow(row_label(QStringLiteral("Society name *")), name_edit_);

    address_edit_ = new QPlainTextEdit;
    address_edit_->setObjectName(QStringLiteral("society_address_edit"));
    address_edit_->setPlaceholderText(QStringLiteral("Building / street / locality (multiple lines OK)"));
    address_edit_->setFixedHeight(70);
    // Tab moves on to the next field instead of putting a tab character into the address.
    address_edit_->setTabChangesFocus(true);
    form->addRow(row_label(QStringLiteral("Address")), address_edit_);

    city_edit_ = line_edit(QStringLiteral("City"));
    // Under the US edition the state is the company's registration state.
    state_edit_ = us ? line_edit(QStringLiteral("State, e.g. CA"), 2) : line_edit(QStringLiteral("State"));
    pincode_edit_ = us ? line_edit(QStringLiteral("5-digit ZIP code *"), 10)
                       : line_edit(QStringLiteral("6-digit PIN code *"), 6);
    form->addRow(row_label(us ? QStringLiteral("City / State / ZIP code") : QStringLiteral("City / State / Pincode")),
                 grid_row({{city_edit_, 2}, {state_edit_, 2}, {pincode_edit_, 1}}));

    phone_edit_ = line_edit(us ? QStringLiteral("e.g. (415) 555-0123") : QStringLiteral("e.g. +91 98765 43210"));
    email_edit_ = line_edit(us ? QStringLiteral("e.g. office@sunshinehoa.org")
                               : QStringLiteral("e.g. office@sunshinechs.in"));
    form->addRow(row_label(QStringLiteral("Phone / Email")), grid_row({{phone_edit_, 1}, {email_edit_, 2}}));

    gstin_edit_ = line_edit(QStringLiteral("Optional — society GSTIN"), 15);
    state_code_edit_ = line_edit(QStringLiteral("State code"), 2);
    pan_edit_ = line_edit(QStringLiteral("PAN"), 10);
    ein_edit_ = line_edit(QStringLiteral("Optional — society EIN, e.g. 12-3456789"), 12);
    if (us) {
        form->addRow(row_label(QStringLiteral("EIN")), ein_edit_);
    } else {
        form->addRow(row_label(QStringLiteral("GSTIN / State code / PAN")),
                     grid_row({{gstin_edit_, 3}, {state_code_edit_, 1}, {pan_edit_, 2}}));
    }
    // The other edition's fields keep what is stored, unseen.
    for (QLineEdit* unseen : us ? QList<QLineEdit*>{gstin_edit_, state_code_edit_, pan_edit_} : QList<QLineEdit*>{ein_edit_}) {
        // No form row takes these fields, so the card is made their parent: it then owns them, and
        // they cannot appear as windows of their own.
        unseen->setParent(card);
        unseen->hide();
    }

    // Each item carries the stored code as its data beside the text shown. form_values and
    // set_combo work with the code, so the wording can change without affecting saved profiles.
    unit_type_combo_ = new QComboBox;
    unit_type_combo_->addItem(QStringLiteral("Flats (apartments / units)"), QStringLiteral("FLAT"));
    unit_type_combo_->addItem(QStringLiteral("Plots (plot owners assoc.)"), QStringLiteral("PLOT"));
    area_unit_combo_ = new QComboBox;
    // A unit without a label is listed under its bare code instead of being dropped.
    for (const QString& code : SettingsService::AREA_UNITS)
        area_unit_combo_->addItem(SettingsService::AREA_UNIT_LABELS.value(code, code), code);
    auto* units = new QHBoxLayout;
    units->setSpacing(8);
    units->addWidget(unit_type_combo_, 2);
    units->addWidget(area_unit_combo_, 1);
    form->addRow(row_label(QStringLiteral("Unit type / Area unit")), units);

    pay_upi_edit_ = line_edit(QStringLiteral("society@bank — society UPI ID for dues"));
    if (us) {
        // UPI is India's; a stored ID is kept.
        pay_upi_edit_->setParent(card);
        pay_upi_edit_->hide();
    } else {
        form->addRow(row_label(QStringLiteral("Payment UPI ID")), pay_upi_edit_);
    }

    pay_link_label_edit_ = line_edit(us ? QStringLiteral("Label, e.g. PayPal") : QStringLiteral("Label, e.g. Razorpay"));
    pay_link_label_edit_->setMaximumWidth(150);
    pay_link_url_edit_ = line_edit(QStringLiteral("https://…  payment link (optional)"));
    auto* link = new QHBoxLayout;
    link->setSpacing(8);
    link->addWidget(pay_link_label_edit_);
    link->addWidget(pay_link_url_edit_);
    form->addRow(row_label(QStringLiteral("Payment link")), link);

    // The payment QR row.
    auto* qr = new QHBoxLayout;
    qr->setSpacing(8);
    auto* qr_buttons = new QVBoxLayout;
    qr_buttons->setSpacing(6);
    // The buttons stand in a column here, and the stretch that add_picture appends keeps them at
    // the top beside the preview.
    add_picture(SocietyImage::PayQr, qr, qr_buttons, QStringLiteral("Upload QR"));
    qr->addLayout(qr_buttons);
    qr->addStretch(1);
    form->addRow(row_label(QStringLiteral("Payment QR (scan-to-pay)")), qr);
    return card;
}

// Rebuilds the style texts that hold theme colours. It ends with the notice and the previews,
// since the notice and the empty-picture placeholders carry copied colours too. It can run
// repeatedly: each sheet is replaced, not added to.
void SocietySettingsPage::apply_styles()
{
    // Setting a style sheet raises StyleChange on this page, and changeEvent answers that by
    // calling this method. The flag breaks the loop, so it must stay set until the last sheet is
    // in place.
    styling_ = true;
    // The application sheet pads the title for pages without margins; this
    // page has its own, so the title lines up with the cards.
    title_->setStyleSheet(QStringLiteral("padding:0px 0px 2px 0px;"));
    // Controls this role may not use must look it.
    setStyleSheet(QStringLiteral("QPushButton:disabled { color:%1; } "
                                 "QLineEdit[readOnly=\"true\"], QComboBox:disabled { color:%2; background-color:%3; }")
                      .arg(c("text_dim"), c("text_secondary"), c("bg_card_2")));
    const QString card = QStringLiteral("background:%1; border:1px solid %2; border-radius:8px;")
                             .arg(c("bg_card"), c("border"));
    // The selector names the frame itself. Without it the border and background would also apply
    // to the labels and buttons inside the card.
    logo_card_->setStyleSheet(QStringLiteral("QFrame#society_logo_card { %1 }").arg(card));
    form_card_->setStyleSheet(QStringLiteral("QFrame#society_form_card { %1 }").arg(card));
    const QString secondary = QStringLiteral("color:%1; font-size:11px;").arg(c("text_secondary"));
    subtitle_->setStyleSheet(secondary);
    logo_hint_->setStyleSheet(secondary);
    // The application sheet styles line edits only; the address box matches them.
    address_edit_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background-color:%1; border:1px solid %2; border-radius:8px; "
                       "padding:2px 6px; color:%3; font-size:12px; } "
                       "QPlainTextEdit:focus { border:1px solid %4; background-color:%5; } "
                       "QPlainTextEdit[readOnly=\"true\"] { color:%6; background-color:%7; }")
            .arg(c("bg_input"), c("border"), c("text_primary"), c("border_focus"), c("bg_card"), c("text_secondary"),
                 c("bg_card_2")));
    show_notice();
    refresh_previews();
    styling_ = false;
}

// A failed load comes first, as it blocks saving for every role; the read-only notice is
// considered only after a good load. With neither, the text is empty and the label is hidden,
// taking no room in the layout.
void SocietySettingsPage::show_notice()
{
    QString text;
    if (!loaded_ok_)
        text = QStringLiteral("The society settings could not be read, so they cannot be saved now: %1")
                   .arg(load_error_);
    else if (!can_edit())
        text = actor_.can(EDIT_BROADCASTS)
            ? QStringLiteral("Read-only: your role can view the society settings but not change them. The messaging "
                             "settings below are yours to set up.")
            : QStringLiteral("Read-only: your role can view the society settings but not change them.");
    notice_label_->setText(text);
    notice_label_->setVisible(!text.isEmpty());
    // Red tones mark the failed load and warning tones the read-only case; "bad" and "bad_soft"
    // are the text and background of one pair, "warn" and "warn_soft" of the other.
    const bool failed = !loaded_ok_;
    notice_label_->setStyleSheet(QStringLiteral("color:%1; background:%2; border-radius:6px; padding:6px 10px; "
                                                "font-size:11px;")
                                     .arg(c(failed ? "bad" : "warn"), c(failed ? "bad_soft" : "warn_soft")));
}

void SocietySettingsPage::changeEvent(QEvent* event)
{
    // A theme switch replaces the application sheet: recompute the colours
    // copied into this page's own style texts.
    if (event->type() == QEvent::StyleChange && !styling_ && logo_card_)
        apply_styles();
    ScreenPage::changeEvent(event);
}

// Changes whose rights the page goes by and updates the controls at once. session_ is not changed,
// so later actions must pass actor_ along themselves, as save and the messaging dialogs do.
void SocietySettingsPage::act_for(const Actor& actor)
{
    actor_ = actor;
    apply_permissions();
}

// ---------------------------------------------------------------- state

bool SocietySettingsPage::can_edit() const { return actor_.can(EDIT_SETTINGS); }

// Brings the controls in line with the role and the state of the last load: editing needs both the
// permission and a profile that was read. Text fields become read-only, so their text can still be
// selected and copied, while combo boxes and buttons are disabled. It must run after a load, a
// change of actor, and an upload or removal.
void SocietySettingsPage::apply_permissions()
{
    const bool editable = can_edit() && loaded_ok_;
    for (const auto& field : line_fields()) {
        QLineEdit* e = field.second;
        // Fields already in the right state are skipped, which spares them the repolishing below.
        if (e->isReadOnly() == !editable)
            continue;
        e->setReadOnly(!editable);
        // Style rules on readOnly are matched at polish time only.
        e->style()->unpolish(e);
        e->style()->polish(e);
    }
    if (address_edit_->isReadOnly() != !editable) {
        address_edit_->setReadOnly(!editable);
        address_edit_->style()->unpolish(address_edit_);
        address_edit_->style()->polish(address_edit_);
    }
    unit_type_combo_->setEnabled(editable);
    area_unit_combo_->setEnabled(editable);
    save_btn_->setEnabled(editable);
    // The messaging buttons ask for their own permission and ignore loaded_ok_: their dialogs do
    // not work on the profile loaded here.
    broadcast_settings_btn_->setEnabled(actor_.can(EDIT_BROADCASTS));
    whatsapp_settings_btn_->setEnabled(actor_.can(EDIT_BROADCASTS));
    for (SocietyImage kind : {SocietyImage::Logo, SocietyImage::PayQr}) {
        controls(kind).upload->setEnabled(editable);
        // Remove also needs a file to delete, so this reads the disk again each time.
        controls(kind).remove->setEnabled(editable && society_images::stored_file(db_, kind).has_value());
    }
    show_notice();
}

// The one list that ties profile members to their text fields. form_values, fill and
// apply_permissions all walk it, so a text field missing here would be neither loaded, saved nor
// locked. The address and the two combo boxes are of other widget types and are handled separately
// in those three methods. The pointers are read at the call, so build_ui must have run.
QVector<QPair<QString SocietyProfile::*, QLineEdit*>> SocietySettingsPage::line_fields() const
{
    return {{&SocietyProfile::name, name_edit_},
            {&SocietyProfile::city, city_edit_},
            {&SocietyProfile::state, state_edit_},
            {&SocietyProfile::pincode, pincode_edit_},
            {&SocietyProfile::phone, phone_edit_},
            {&SocietyProfile::email, email_edit_},
            {&SocietyProfile::gstin, gstin_edit_},
            {&SocietyProfile::state_code, state_code_edit_},
            {&SocietyProfile::pan, pan_edit_},
            {&SocietyProfile::ein, ein_edit_},
            {&SocietyProfile::pay_upi, pay_upi_edit_},
            {&SocietyProfile::pay_link_label, pay_link_label_edit_},
            {&SocietyProfile::pay_link_url, pay_link_url_edit_}};
}

// Collects the texts exactly as they stand, hidden fields included, with no trimming or change of
// case. has_unsaved_edits relies on this, comparing it with a baseline_ made by the same method. A
// combo box with nothing selected gives an empty string.
SocietyProfile SocietySettingsPage::form_values() const
{
    SocietyProfile p;
    for (const auto& [member, e] : line_fields())
        p.*member = e->text();
    p.address = address_edit_->toPlainText();
    p.unit_type = unit_type_combo_->currentData().toString();
    p.area_unit = area_unit_combo_->currentData().toString();
    return p;
}

// Compares values, not keystrokes: a letter typed and deleted again is no edit. After a failed
// load the answer is false, so refresh tries to load again.
bool SocietySettingsPage::has_unsaved_edits() const { return loaded_ok_ && form_values() != baseline_; }

// Selects the item whose code equals value: "PLOT" picks the second unit type. A code not in the
// list leaves the selection as it is; since load reads baseline_ back from the form, that mismatch
// does not count as an edit.
void SocietySettingsPage::set_combo(QComboBox* combo, const QString& value)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toString() == value) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

// Writes the profile into the widgets. The widgets may alter what they are given, by a length
// limit or the address box's line endings, so the form afterwards need not equal p.
void SocietySettingsPage::fill(const SocietyProfile& p)
{
    for (const auto& [member, e] : line_fields())
        e->setText(p.*member);
    address_edit_->setPlainText(p.address);
    set_combo(unit_type_combo_, p.unit_type);
    set_combo(area_unit_combo_, p.area_unit);
}

// Reads the stored profile into the form and resets what counts as an edit. baseline_ has to be
// taken after fill: a stored state "California" shows as "Ca" in a field limited to 2 characters,
// and measured against loaded_ it would look edited at once. An exception is kept as load_error_
// for the notice and for save. Callers follow up with apply_permissions, because loaded_ok_ may
// have changed.
void SocietySettingsPage::load()
{
    try {
        loaded_ = SocietyProfileService(session_).load();
        fill(loaded_);
        // What the fields show (length limits, line endings) is the base that
        // edits are measured against.
        baseline_ = form_values();
        loaded_ok_ = true;
        load_error_.clear();
    } catch (const std::exception& e) {
        // A half-read profile must never be saved back over the stored one.
        loaded_ok_ = false;
        load_error_ = error_text(e);
    }
}

// With unsaved edits the fields and baseline_ are left alone, so coming back to the page does not
// discard what was typed. Without them, or after a failed load, the profile is read again.
void SocietySettingsPage::refresh()
{
    if (!has_unsaved_edits())
        load();
    // Pictures are not edits: another window or the sync may have changed them.
    refresh_previews();
    apply_permissions();
}

// Gives the widget to focus for a problem that the profile check reports. The payment link's label
// and address share one field value, and the address box stands for both.
QWidget* SocietySettingsPage::widget_for(ProfileField field) const
{
    switch (field) {
    case ProfileField::Name: return name_edit_;
    case ProfileField::Address: return address_edit_;
    case ProfileField::City: return city_edit_;
    case ProfileField::State: return state_edit_;
    case ProfileField::Pincode: return pincode_edit_;
    case ProfileField::Phone: return phone_edit_;
    case ProfileField::Email: return email_edit_;
    case ProfileField::Gstin: return gstin_edit_;
    case ProfileField::StateCode: return state_code_edit_;
    case ProfileField::Pan: return pan_edit_;
    case ProfileField::Ein: return ein_edit_;
    case ProfileField::UnitType: return unit_type_combo_;
    case ProfileField::AreaUnit: return area_unit_combo_;
    case ProfileField::PayUpi: return pay_upi_edit_;
    case ProfileField::PayLink: return pay_link_url_edit_;
    }
    // Reached only for a value outside the cases above; the name field is a harmless place for the
    // focus.
    return name_edit_;
}

// ---------------------------------------------------------------- save

void SocietySettingsPage::save()
{
    // Saves in a fixed order: permission, a good load, the check, the write, the audit entry, the
    // reload, the signal. A step that stops early has shown a message and leaves the typed text in
    // the form. The permission is tested here as well, so the rule does not rest on the button
    // being disabled.
    if (!require_permission(this, actor_, EDIT_SETTINGS))
        return;
    if (!loaded_ok_) {
        QMessageBox::critical(this, QStringLiteral("Save failed"),
                              QStringLiteral("The society settings could not be read, so nothing was saved: %1")
                                  .arg(load_error_));
        return;
    }
    const SocietyProfile form = form_values();
    // One problem is reported at a time, and the focus moves to its field once the message is
    // closed.
    if (const auto problem = SocietyProfileService::check(form)) {
        QMessageBox::warning(this, problem->title, problem->text);
        widget_for(problem->field)->setFocus();
        return;
    }
    QList<ProfileField> changed;
    try {
        // Passes baseline_ and not loaded_, so a value the fields had to shorten or reformat is
        // not handed over as the user's change. The service acts for actor_, who may differ from
        // the session's own actor.
        changed = acting(actor_, SocietyProfileService(session_)).save_changes(baseline_, form);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Save failed"), error_text(e));
        return;
    }
    // An empty list ends the save here, with no audit entry, no reload and no society_changed.
    if (changed.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Nothing to save"),
                                 QStringLiteral("No setting was changed."));
        return;
    }
    // Must come before the reload below: audit_payment_change takes the old values from loaded_,
    // which load overwrites with the new ones. Other profile changes add no entry from this page.
    if (changed.contains(ProfileField::PayUpi) || changed.contains(ProfileField::PayLink))
        audit_payment_change(SocietyProfileService::normalised(form));
    // Show what was stored (the derived state code, the upper-cased PAN).
    load();
    apply_permissions();
    // Emitted before the message, which holds this method until it is closed; listeners need not
    // wait for the user.
    Q_EMIT society_changed();
    QMessageBox::information(this, QStringLiteral("Saved"), QStringLiteral("Society settings updated."));
}

// Expects saved in normalised form and loaded_ still holding the profile from before the save.
// Both sides are normalised, so spelling differences that normalising removes are not reported as
// changes. The snapshots carry the three payment values together, whichever of them changed.
void SocietySettingsPage::audit_payment_change(const SocietyProfile& saved)
{
    const SocietyProfile before = SocietyProfileService::normalised(loaded_);
    auto snapshot = [](const SocietyProfile& p) {
        return AuditSnapshot{{QStringLiteral("pay_upi"), p.pay_upi},
                             {QStringLiteral("pay_link_label"), p.pay_link_label},
                             {QStringLiteral("pay_link_url"), p.pay_link_url}};
    };
    // Names the parts that differ, with label and address counted as one link. A new UPI ID and a
    // new link address give "Payment settings changed: UPI ID, payment link".
    QStringList what;
    if (before.pay_upi != saved.pay_upi)
        what << QStringLiteral("UPI ID");
    if (before.pay_link_label != saved.pay_link_label || before.pay_link_url != saved.pay_link_url)
        what << QStringLiteral("payment link");
    page_audit(this, actor_, QStringLiteral("update_payment_settings"), QStringLiteral("society_settings"), company_id_,
               QStringLiteral("Payment settings changed: %1").arg(what.join(QLatin1String(", "))), snapshot(before),
               snapshot(saved));
}

// ---------------------------------------------------------------- pictures

void SocietySettingsPage::refresh_previews()
{
    refresh_preview(SocietyImage::Logo);
    refresh_preview(SocietyImage::PayQr);
}

// Reads the picture from disk each time, so it also shows a change made outside this page. A
// missing file and one that cannot be shown within the limits look the same here: both come back
// as a null image and give the placeholder.
void SocietySettingsPage::refresh_preview(SocietyImage kind)
{
    const bool logo = kind == SocietyImage::Logo;
    QLabel* label = controls(kind).preview;
    const QSize box = logo ? LOGO_BOX : PAYQR_BOX;
    const QImage image = society_images::load(db_, kind);
    if (!image.isNull()) {
        label->setText(QString());
        // Fits the picture inside the box without distorting it: a 400 × 100 logo becomes 160 ×
        // 40. Small pictures are enlarged in the same way.
        label->setPixmap(
            QPixmap::fromImage(image).scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Removes the dashed placeholder border left from a time when there was no picture.
        label->setStyleSheet(QString());
        return;
    }
    label->clear();
    label->setText(logo ? QStringLiteral("(no logo)") : QStringLiteral("(no QR)"));
    // border_2: the plain border colour all but vanishes on the dark card.
    label->setStyleSheet(QStringLiteral("border:1px dashed %1; border-radius:%2px; color:%3; font-size:%4px;")
                             .arg(c("border_2"))
                             .arg(logo ? 6 : 8)
                             .arg(c("text_dim"))
                             .arg(logo ? 11 : 10));
}

// Replaces the stored picture at once, without waiting for Save, and leaves any unsaved profile
// edits in the form. The audit entry and society_changed come only after the file has been stored.
void SocietySettingsPage::upload_image(SocietyImage kind)
{
    if (!require_permission(this, actor_, EDIT_SETTINGS))
        return;
    const bool logo = kind == SocietyImage::Logo;
    const QString chosen =
        choose_file_(this,
                     logo ? QStringLiteral("Choose society logo")
                          : QStringLiteral("Choose the society's payment QR (e.g. Yes Pay Biz)"),
                     IMAGE_FILTER);
    // An empty path means the dialog was cancelled, which is no error and needs no message.
    if (chosen.isEmpty())
        return;
    // upload makes the same test, but asking first allows a message box titled for the picture in
    // question.
    if (!society_images::target_path(db_, kind)) {
        QMessageBox::critical(this, logo ? QStringLiteral("Cannot save logo") : QStringLiteral("Cannot save QR"),
                              QStringLiteral("Could not resolve the company DB path."));
        return;
    }
    // Has to be taken before the upload, which replaces the old file under the same name. On a
    // first upload it stays empty, and the audit entry then has no earlier state.
    std::optional<AuditSnapshot> before;
    if (const auto old = society_images::stored_file(db_, kind))
        before = picture_snapshot(*old, file_sha256(*old));
    society_images::StoredImage stored;
    try {
        stored = society_images::upload(db_, kind, chosen);
    } catch (const std::exception& e) {
        // A refused or failed upload ends here: the preview still matches the stored file, and
        // nothing is audited or announced.
        QMessageBox::critical(this, QStringLiteral("Upload failed"), error_text(e));
        return;
    }
    refresh_preview(kind);
    // The first upload gives Remove something to delete, so its button has to be enabled.
    apply_permissions();
    // Describes the stored file, not the chosen one: after a JPEG upload the name, hash and byte
    // count are those of the PNG made from it.
    AuditSnapshot after = picture_snapshot(stored.path, stored.sha256);
    after.append({QStringLiteral("width"), stored.size.width()});
    after.append({QStringLiteral("height"), stored.size.height()});
    after.append({QStringLiteral("bytes"), stored.bytes});
    page_audit(this, actor_, image_action("upload", kind), QStringLiteral("society_image"), company_id_,
               QStringLiteral("%1 uploaded (%2 × %3)")
                   .arg(logo ? QStringLiteral("Logo") : QStringLiteral("Payment QR"))
                   .arg(stored.size.width())
                   .arg(stored.size.height()),
               before, after);
    Q_EMIT society_changed();
}

// Deletes the stored picture after a confirmation. Like an upload it takes effect at once, and a
// failed deletion leaves the preview, the audit log and the listeners as they were.
void SocietySettingsPage::remove_image(SocietyImage kind)
{
    if (!require_permission(this, actor_, EDIT_SETTINGS))
        return;
    const bool logo = kind == SocietyImage::Logo;
    const auto file = society_images::stored_file(db_, kind);
    // The file may have gone since the button was enabled; there is then nothing to ask about.
    if (!file)
        return;
    const QString name = QFileInfo(*file).fileName();
    const QString question = logo
        ? QStringLiteral("Delete %1? The placeholder will show until you upload a new logo.").arg(name)
        : QStringLiteral("Delete %1? Residents won't see a scan-to-pay code until you upload a new one.").arg(name);
    // No is the default button, so pressing Enter without reading keeps the picture.
    const auto answer = QMessageBox::question(this, logo ? QStringLiteral("Remove logo")
                                                         : QStringLiteral("Remove payment QR"),
                                              question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The hash has to be taken while the file still exists. It is the audit log's record of which
    // picture was deleted, as the file name is the same for every upload of that kind.
    const AuditSnapshot before = picture_snapshot(*file, file_sha256(*file));
    try {
        society_images::remove(db_, kind);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Remove failed"), error_text(e));
        return;
    }
    refresh_preview(kind);
    // With the file gone, the Remove button has to be disabled.
    apply_permissions();
    // The missing last snapshot marks that no picture is left, the reverse of a first upload.
    page_audit(this, actor_, image_action("remove", kind), QStringLiteral("society_image"), company_id_,
               QStringLiteral("%1 removed").arg(logo ? QStringLiteral("Logo") : QStringLiteral("Payment QR")), before,
               std::nullopt);
    Q_EMIT society_changed();
}

// ---------------------------------------------------------------- messaging

void SocietySettingsPage::select_sub_tab(const QString& key)
{
    // The page has no real tabs; the messaging key is the one place it can be sent to, and other
    // keys leave it as it is.
    if (key != QLatin1String(messaging_setup::MESSAGING_KEY))
        return;
    // The messaging row is at the bottom of the page and may be out of view, so it is scrolled to
    // before the button gets the focus.
    if (auto* scroll = findChild<QScrollArea*>())
        scroll->ensureWidgetVisible(broadcast_settings_btn_);
    broadcast_settings_btn_->setFocus(Qt::OtherFocusReason);
}

// Asks for the broadcasts permission, not the one for the profile: a role that may only read the
// settings above can still set up messaging.
void SocietySettingsPage::open_broadcast_settings()
{
    if (!require_permission(this, actor_, EDIT_BROADCASTS))
        return;
    run_or_report(this, [this] {
        // The dialog gets a session acting for actor_, so a change made through act_for holds
        // there too. It lives on the stack, and exec keeps it alive until it is closed.
        BroadcastSettingsDialog dialog(session_.acting_for(actor_), this);
        dialog.exec();
    });
}

// Follows the same rules as the broadcast settings: the broadcasts permission, and a session
// acting for the present actor.
void SocietySettingsPage::open_whatsapp_settings()
{
    if (!require_permission(this, actor_, EDIT_BROADCASTS))
        return;
    run_or_report(this, [this] {
        WhatsAppSettingsDialog dialog(session_.acting_for(actor_), this);
        dialog.exec();
    });
}
