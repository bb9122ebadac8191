// The record dialog base on a small in-memory register: the permission, the
// switch to editing after an add, the "no longer exists" refusal, a refused
// write leaving the form open, and the audit entry after each save.

#include "core/platform/errors.h"
#include "tests/support/widget_test.h"
#include "tests/ui/kit/box_closer.h"
#include "ui/kit/record_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Stands in for the register. The two counters tell an insert from an update, which the map alone
// could not show; both step only after the name check has passed.
struct Store {
    QMap<qint64, QString> names;
    qint64 next_id = 1;
    int adds = 0;
    int edits = 0;
};

struct AuditRow {
    QString action;
    QString type;
    qint64 id;
    QString summary;
};

class GadgetDialog : public RecordDialog {
public:
    // No id means a new record. An id that is missing from the store gives an empty name field,
    // since QMap::value falls back to a default QString.
    GadgetDialog(Store& store, const RecordRules& rules, std::optional<qint64> id = std::nullopt)
        : RecordDialog(rules, id, QStringLiteral("Gadget"), nullptr), store_(store)
    {
        name_ = new QLineEdit(id ? store.names.value(*id) : QString(), this);
        add_form({{QStringLiteral("Name *"), name_}});
        add_buttons();
    }
    QLineEdit* name_edit() const { return name_; }
    QString record_summary() const override { return name_->text(); }
    bool mark_status = false;

protected:
    qint64 write_new() override
    {
        // The check throws before the counter, the map or next_id is touched, so a refused add
        // uses up no id. In a fresh store the first add writes under 1, returns 1 and leaves
        // next_id at 2.
        check_name();
        ++store_.adds;
        store_.names[store_.next_id] = name_->text();
        return store_.next_id++;
    }
    void write_edit(qint64 id) override
    {
        check_name();
        ++store_.edits;
        // Indexing a QMap inserts a missing key, so this line would bring a deleted record back;
        // the exists() refusal has to come before it.
        store_.names[id] = name_->text();
        set_status_changed(mark_status);
    }
    bool exists(qint64 id) const override { return store_.names.contains(id); }

private:
    void check_name() const
    {
        // Trimming serves the check alone: two spaces are refused, while " Saw " would be stored
        // with its spaces.
        if (name_->text().trimmed().isEmpty())
            throw UserError(QStringLiteral("Name is required."));
    }

    Store& store_;
    QLineEdit* name_ = nullptr;
};

class RecordDialogTest : public TempEnvTest {
protected:
    RecordRules rules(bool may_write = true)
    {
        RecordRules r;
        r.actor = may_write ? Actor{1, QStringLiteral("sec"), {QStringLiteral("edit_gadgets")}} : Actor{};
        r.permission = QStringLiteral("edit_gadgets");
        r.thing = QStringLiteral("gadget");
        r.refusal = QStringLiteral("You do not have permission to change gadgets.");
        r.entity_type = QStringLiteral("shop_gadget");
        // The lambda writes into this fixture's list, so a dialog must not outlive the fixture;
        // the tests keep theirs as locals.
        r.audit = [this](const QWidget*, const QString& action, const QString& type, qint64 id, const QString& summary) {
            audit.append({action, type, id, summary});
        };
        return r;
    }
    Store store;
    QVector<AuditRow> audit;
};

TEST_F(RecordDialogTest, AfterAnAddTheFormEditsWhatItSavedAndEachSaveIsAudited)
{
    GadgetDialog d(store, rules());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("New Gadget"));
    EXPECT_EQ(d.header_label()->text(), QStringLiteral("+ New Gadget"));
    QSignalSpy saved(&d, &RecordDialog::saved);
    d.name_edit()->setText(QStringLiteral("Drill"));
    d.save();
    // The dialog now holds id 1, so the second save goes through write_edit: adds stays at 1 and
    // edits becomes 1.
    d.name_edit()->setText(QStringLiteral("Drill 2"));
    d.mark_status = true;
    d.save();
    EXPECT_EQ(store.adds, 1);
    EXPECT_EQ(store.edits, 1);
    EXPECT_EQ(store.names.value(1), QStringLiteral("Drill 2"));
    EXPECT_EQ(saved.count(), 2);
    EXPECT_EQ(d.record_id(), 1);
    EXPECT_FALSE(d.added());
    EXPECT_TRUE(d.status_changed());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit Gadget"));
    EXPECT_EQ(d.header_label()->text(), QStringLiteral("\u270E Edit Gadget"));
    ASSERT_EQ(audit.size(), 2);
    EXPECT_EQ(audit[0].action, QStringLiteral("add_gadget"));
    EXPECT_EQ(audit[0].type, QStringLiteral("shop_gadget"));
    EXPECT_EQ(audit[0].summary, QStringLiteral("Drill"));
    EXPECT_EQ(audit[1].action, QStringLiteral("update_gadget_status"));
}

// Each case breaks one condition and meets the others, so the text in the box shows which check
// refused the save.
struct RefusedSave {
    const char* name;
    bool may_write;
    bool deleted_meanwhile;
    QString name_text;
    QString shown;
};

TEST_F(RecordDialogTest, ARefusedSaveSaysWhyWritesNothingAndLeavesTheFormOpen)
{
    const RefusedSave cases[] = {
        {"no permission", false, false, QStringLiteral("Saw"),
         QStringLiteral("You do not have permission to change gadgets.")},
        {"deleted by another user", true, true, QStringLiteral("Saw"), QStringLiteral("This gadget no longer exists.")},
        {"refused by the register", true, false, QStringLiteral("  "), QStringLiteral("Name is required.")},
    };
    for (const RefusedSave& c : cases) {
        SCOPED_TRACE(c.name);
        store = Store{};
        audit.clear();
        store.names[7] = QStringLiteral("Hammer");
        // The form opens while record 7 still exists; the removal below comes later, so it is left
        // to save() to notice it.
        GadgetDialog d(store, rules(c.may_write), 7);
        EXPECT_EQ(d.save_button()->isEnabled(), c.may_write);
        d.show();
        if (c.deleted_meanwhile)
            store.names.remove(7);
        d.name_edit()->setText(c.name_text);
        QSignalSpy saved(&d, &RecordDialog::saved);
        BoxCloser boxes;
        // Called directly, as a click on the disabled button would do nothing; save() itself has
        // to refuse when the permission is missing.
        d.save();
        EXPECT_EQ(boxes.texts(), QStringList{c.shown});
        EXPECT_EQ(store.edits, 0);
        EXPECT_EQ(saved.count(), 0);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(audit.isEmpty());
    }
}

} // namespace
