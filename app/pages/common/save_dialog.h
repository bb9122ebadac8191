#pragma once
// A society dialog with one Save that a permission governs: Cancel and Save
// at the foot (Save disabled, with a tooltip, for a role without it), the
// permission checked again when Save is pressed, a refused write shown in a
// box with the dialog left open, and after the write the dialog announces it
// and closes.

#include "core/platform/actor.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QVBoxLayout;

class SaveDialog : public QDialog {
    Q_OBJECT
public:
    QPushButton* save_button() const { return save_btn_; }

public Q_SLOTS:
    void save();

Q_SIGNALS:
    void saved();

protected:
    // save_text names the button ("Assign"), warn_title the box of a refusal.
    SaveDialog(const Actor& actor, const char* permission, QWidget* parent,
               const QString& save_text = QStringLiteral("Save"),
               const QString& warn_title = QStringLiteral("Cannot save"));

    // Cancel and Save at the foot of root.
    void add_save_buttons(QVBoxLayout* root);
    // The modal dialog's title and least width, and its outer layout with the
    // margins and spacing of the register dialogs.
    QVBoxLayout* add_root(const QString& title, int min_width);
    // What runs before the write (a field tidied, a choice checked): false,
    // once it has said why, leaves the dialog open without writing.
    virtual bool before_write() { return true; }
    // The write itself; a UserError leaves the dialog open.
    virtual void write() = 0;

    Actor actor_;

private:
    QString permission_;
    QString save_text_;
    QString warn_title_;
    QPushButton* save_btn_ = nullptr;
};
