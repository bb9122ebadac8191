#pragma once
// A record dialog whose fields are described once, in form order: each text
// field names the record member it shows, the member it is read back into
// and the member of the edit that carries it when it changed. The form
// builds those widgets, reads them back and writes back only what changed;
// a dialog adds its own widgets (amounts, dates with their own rules, lists)
// at their place in the same list and reads those itself. Fields are found
// by key, so a dialog needs no member or accessor per field.

#include "ui/kit/record_dialog.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

enum class FieldKind {
    Line,      // one line of text
    Multiline, // a short box of text
    Suggest,   // editable, offering the choices
    Code,      // one entry per code in the choices, the code read back
};

// The widgets of one form by key, in the order their rows stand.
class FormFields {
public:
    void add(const QString& key, const QString& label, QWidget* widget);
    // A row of several widgets; keep names the ones to be found.
    void add(const QString& label, QLayout* row);
    void keep(const QString& key, QWidget* widget);
    QWidget* widget(const QString& key) const;
    // What the field holds as the record keeps it: trimmed text, the chosen
    // code of a fixed list, the ISO text of a date, "HH:mm" of a time.
    QString text(const QString& key) const;
    QVector<FormRow> rows() const;
    // Takes what is typed in each number box as its value, as leaving the
    // box would.
    void commit_typed_numbers() const;

    // A field of the kind showing stored; a code not among the choices stays
    // as an extra entry, and fallback is chosen when nothing is stored.
    template <class Spec>
    static QWidget* make(QWidget* parent, const Spec& spec, const QString& stored)
    {
        return make(parent, spec.kind, stored, spec.placeholder, spec.choices ? *spec.choices : QStringList(),
                    spec.fallback, spec.height);
    }
    static QWidget* make(QWidget* parent, FieldKind kind, const QString& stored, const QString& placeholder,
                         const QStringList& choices, const QString& fallback, int height);

private:
    QVector<FormRow> rows_;
    QHash<QString, QWidget*> by_key_;
};

// One row of a record form. With own set, the dialog built the widget; the
// members then only bind it for reading back (any may be left null). A row
// of several widgets comes as a layout.
template <class Record, class Fields, class Edit>
struct FieldSpec {
    QString key = QString();
    QString label = QString();
    QString Record::*stored = nullptr;
    QString Fields::*value = nullptr;
    std::optional<QString> Edit::*edit = nullptr;
    FieldKind kind = FieldKind::Line;
    QString placeholder = QString();
    const QStringList* choices = nullptr; // suggestions or codes, a list that outlives the form
    QString fallback = QString();
    int height = 56; // of a Multiline box
    QWidget* own = nullptr;
    QLayout* layout = nullptr;
};

// A record dialog holding its fields by key.
class FormDialog : public RecordDialog {
    Q_OBJECT
public:
    template <class W>
    W* field(const QString& key) const
    {
        return qobject_cast<W*>(fields_.widget(key));
    }
    // The text of the field that names the record (see summarise_by).
    QString record_summary() const override { return fields_.text(summary_key_); }

protected:
    using RecordDialog::RecordDialog;

    // The field whose text names the record in the audit trail.
    void summarise_by(const QString& key) { summary_key_ = key; }
    // The form of the fields' rows, the note under it when given, and Cancel
    // and Save at the foot.
    QFormLayout* finish_form(const QString& note = {});

    FormFields& fields() { return fields_; }
    const FormFields& fields() const { return fields_; }

private:
    FormFields fields_;
    QString summary_key_;
};

// The text members of one kind of record bound to a form.
template <class Record, class Fields, class Edit>
class RecordForm {
public:
    using Spec = FieldSpec<Record, Fields, Edit>;

    // Builds the form's rows from the list, showing the record.
    void build(QWidget* parent, FormFields& fields, const Record& record, const QVector<Spec>& specs)
    {
        fields_ = &fields;
        specs_ = specs;
        for (const Spec& s : specs) {
            if (s.layout) {
                fields.add(s.label, s.layout);
                continue;
            }
            QWidget* w = s.own;
            if (!w)
                w = FormFields::make(parent, s, s.stored ? record.*(s.stored) : QString());
            fields.add(s.key, s.label, w);
        }
    }
    // Binds a field kept outside the rows (one of a row of several).
    void bind(const QString& key, QString Fields::*value, std::optional<QString> Edit::*edit)
    {
        Spec s;
        s.key = key;
        s.value = value;
        s.edit = edit;
        specs_.append(s);
    }
    // Reads the bound fields into values.
    void read(Fields& values) const
    {
        for (const Spec& s : specs_)
            if (s.value)
                values.*(s.value) = fields_->text(s.key);
    }
    // Puts into the edit each bound member that differs from what was loaded.
    void changes(Edit& edit, const Fields& now, const Fields& loaded) const
    {
        for (const Spec& s : specs_)
            if (s.value && s.edit && now.*(s.value) != loaded.*(s.value))
                edit.*(s.edit) = now.*(s.value);
    }

    // Puts every bound member into the edit, changed or not.
    void all(Edit& edit, const Fields& now) const
    {
        for (const Spec& s : specs_)
            if (s.value && s.edit)
                edit.*(s.edit) = now.*(s.value);
    }

private:
    FormFields* fields_ = nullptr;
    QVector<Spec> specs_;
};

// A form dialog over one kind of record of one service: the record it edits,
// read once when it opens, the values the form showed then, and whether the
// record still exists when Save is pressed.
template <class Service, class Record, class Fields, class Edit>
class ServiceFormDialog : public FormDialog {
protected:
    using Values = Fields;
    using Getter = std::optional<Record> (Service::*)(qint64) const;

    ServiceFormDialog(const Service& service, Getter get, const RecordRules& rules, std::optional<qint64> id,
                      const QString& noun, QWidget* parent, const QString& new_verb = QStringLiteral("New"))
        : FormDialog(rules, id, noun, parent, new_verb), svc_(service), get_(get)
    {
        if (record_id())
            existing_ = (svc_.*get_)(*record_id());
    }

    bool exists(qint64 id) const override { return (svc_.*get_)(id).has_value(); }
    // The form built from the list, showing the stored record, then finished
    // with the note.
    QFormLayout* build_form(const QVector<typename RecordForm<Record, Fields, Edit>::Spec>& specs,
                            const QString& note = {})
    {
        form_.build(this, fields(), shown(), specs);
        return finish_form(note);
    }
    // An edit carrying each bound text member that differs from what was loaded.
    Edit text_changes(const Values& now) const
    {
        Edit e;
        form_.changes(e, now, loaded_);
        return e;
    }

    // Saves through the service's own add and update, as the acting user:
    // an add of current_values, an update with edit_of them.
    template <class Added, class Updated>
    void saves_through(Added (Service::*add)(const Fields&) const, Updated (Service::*update)(qint64, const Edit&) const)
    {
        add_ = [add](const Service& s, const Values& v) { return new_id((s.*add)(v)); };
        update_ = [update](const Service& s, qint64 id, const Edit& e) { (s.*update)(id, e); };
    }
    // What the form holds now: its bound text fields; a dialog with fields of
    // its own reads those too.
    virtual Values current_values() const
    {
        Values v;
        form_.read(v);
        return v;
    }
    // Numbers still being typed count; a dialog with checks of its own calls
    // this first.
    bool check_form() override
    {
        fields().commit_typed_numbers();
        return true;
    }
    // What an update sends: the text fields that changed; a dialog adds its
    // other fields.
    virtual Edit edit_of(const Values& now) const { return text_changes(now); }
    qint64 write_new() override { return add_(acting(svc_), current_values()); }
    void write_edit(qint64 id) override { update_(acting(svc_), id, edit_of(current_values())); }
    // The stored record, or an empty one for an add.
    Record shown() const { return existing_.value_or(Record{}); }

    Service svc_;
    std::optional<Record> existing_;
    Values loaded_;
    RecordForm<Record, Fields, Edit> form_;

private:
    static qint64 new_id(qint64 id) { return id; }
    template <class Added>
    static qint64 new_id(const Added& record)
    {
        return record.id;
    }

    Getter get_;
    std::function<qint64(const Service&, const Values&)> add_;
    std::function<void(const Service&, qint64, const Edit&)> update_;
};
