#pragma once
// The inbox page on a real company file with books, its documents read by
// the LLM stand-in, its boxes answered from a script and recorded.

#include "core/platform/ai_routing.h"
#include "core/platform/user_prefs.h"
#include "tests/core/inbox/inbox_books_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/llm_standin.h"
#include "tests/support/qstring_print.h"
#include "tests/support/scripted_box.h"
#include "tests/support/widget_test.h"
#include "ui/inbox/document_inbox_page.h"
#include "ui/inbox/inbox_draft_panel.h"
#include "ui/inbox/inbox_mail_check.h"
#include "ui/kit/theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

#include <deque>
#include <memory>

struct InboxAskedBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

class InboxPageTest : public InboxBooksTest {
protected:
    void SetUp() override
    {
        InboxBooksTest::SetUp();
        theme::set_theme_mode(QStringLiteral("light"));
        for (const char* folder : {"in", "mine"})
            QDir().mkpath(env.path(QLatin1String(folder)));
        llm.clear();
        routing().reload();
        prefs().set(QStringLiteral("ai_mode"), QStringLiteral("byok"));
        routing().set_own_key(QStringLiteral("sk-test"));
    }

    DocumentInboxPage::Seams seams()
    {
        DocumentInboxPage::Seams s;
        // Recorded before it is answered, because the answer may close the box. The lambdas hold
        // the fixture, so they read answers and picked at the moment of use, and a test may set
        // them after making the page.
        s.ask = [this](QMessageBox& box) -> QAbstractButton* {
            asked.append({box.windowTitle(), box.text(), box.icon()});
            return scripted_answer(box, answers);
        };
        s.pick_files = [this](QWidget*) { return picked; };
        s.open_url = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        return s;
    }

    std::unique_ptr<DocumentInboxPage> make_page(const Actor& actor)
    {
        auto p = std::make_unique<DocumentInboxPage>(CompanySession(db, company, {}, {}, actor), nullptr, seams());
        p->resize(1300, 800);
        return p;
    }
    std::unique_ptr<DocumentInboxPage> make_page() { return make_page(inbox_clerk(user)); }

    // A text document taken into the inbox by hand (by a clerk who may); its id.
    qint64 add_text(DocumentInboxPage& page, const QString& name, const QByteArray& text)
    {
        const std::optional<inbox::InboxDocument> doc =
            make_inbox().ingest_file(env.write_file(QStringLiteral("in/") + name, text));
        // A failed intake marks the test as failed but does not stop it; the caller then gets 0.
        EXPECT_TRUE(doc);
        // The file went in through a separate inbox object, so the page has to read the queue
        // again before the row can be selected.
        page.refresh();
        return doc ? doc->id : 0;
    }

    static int row_of(const DocumentInboxPage& page, qint64 doc_id)
    {
        for (int r = 0; r < page.parts().queue->row_count(); ++r)
            if (cell_data(page.parts().queue, r, 0, Qt::UserRole).toLongLong() == doc_id)
                return r;
        // -1 means the queue does not list the document, so refresh the page before selecting one
        // added elsewhere.
        return -1;
    }
    static void select(DocumentInboxPage& page, qint64 doc_id) { page.parts().queue->selectRow(row_of(page, doc_id)); }
    static qint64 selected_id(const DocumentInboxPage& page)
    {
        const QModelIndexList rows = page.parts().queue->selectionModel()->selectedRows();
        return rows.isEmpty() ? 0 : cell_data(page.parts().queue, rows.first().row(), 0, Qt::UserRole).toLongLong();
    }
    // Reads the stored row afresh, so a test sees what the page wrote and not what it shows. The
    // document must exist.
    QString status_of(qint64 doc) const { return make_inbox().get(doc)->status; }

    // Picks the type (by key; "" for automatic) and reads the document shown.
    static void process_as(DocumentInboxPage& page, const QString& type_key)
    {
        // Entry 0 is automatic; the others are found by the key stored as item data, not by their
        // caption.
        page.parts().type_combo->setCurrentIndex(type_key.isEmpty() ? 0 : page.parts().type_combo->findData(type_key));
        page.parts().process_button->click();
    }
    static void settle(DocumentInboxPage& page, qint64 doc_id) { ASSERT_EVENTUALLY(!page.reading(doc_id)); }

public:
    // The model's answer to an automatic reading.
    static QString auto_reply(const QString& doc_type, double confidence, const QJsonArray& vouchers,
                              const QJsonObject& summary = {})
    {
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"doc_type", doc_type},
                                                           {"confidence", confidence},
                                                           {"summary", summary},
                                                           {"vouchers", vouchers}})
                                     .toJson(QJsonDocument::Compact));
    }
    static QJsonObject voucher(const QString& type, const QString& dr, const QString& cr, double amount,
                               double confidence = 0.9)
    {
        // Date and reference are the same for every voucher made here. The test of a bill met
        // twice relies on INV-7.
        return QJsonObject{{"date", "2025-05-10"},  {"voucher_type", type},       {"dr_ledger", dr},
                           {"cr_ledger", cr},       {"amount", amount},           {"narration", "from the bill"},
                           {"reference", "INV-7"}, {"confidence", confidence}, {"raw_line", "Total due"}};
    }

protected:
    QStringList titles() const
    {
        QStringList out;
        for (const InboxAskedBox& b : asked)
            out << b.title;
        return out;
    }

    LlmStandin& llm = process_llm_standin();
    // With none queued a box closes unanswered, which the page has to treat as a no.
    std::deque<QString> answers;
    QVector<InboxAskedBox> asked;
    QStringList picked;
    QList<QUrl> opened;
};
