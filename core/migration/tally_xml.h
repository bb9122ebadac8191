#pragma once
// The Tally XML masters export (Display More Reports → List of Accounts →
// Export → XML) read into a migration payload: company details, groups and
// ledgers with their openings, tax, bank and TDS details. No vouchers: those
// come only from the live pull.
//
// The field functions here read Tally's elements for the live pull as well.

#include "core/migration/payload.h"
#include "core/migration/strict_xml.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <initializer_list>
#include <optional>

namespace migration {

// The file cannot be read as a Tally export: missing, over the size cap or
// not well-formed XML. The message is the sentence shown to the user.
class TallyXmlError : public UserError {
public:
    using UserError::UserError;
};

namespace tally_xml {

// Ledgers Tally keeps for itself, lower-cased; never imported.
const QSet<QString>& TALLY_RESERVED_NAMES();
// Tally's primary-group words, lower-cased, to a group nature.
const QHash<QString, QString>& NATURE_MAP();
// Lower-cased state and union-territory names to their two-digit GST codes.
const QHash<QString, QString>& STATE_CODE();

// The trimmed text of the first path (see strict_xml::find_first) whose
// element exists and has text, white space alone included; empty otherwise.
QString first_text(pugi::xml_node el, std::initializer_list<const char*> paths);
// A Tally amount: its signed value (thousands commas allowed, a trailing
// "Dr"/"Cr" in any case, with or without a blank or a final dot, giving the
// sign: Dr negative), and whether it could be read. Empty text reads as a
// readable 0; anything else that is no number as an unreadable 0.
struct TallyAmount {
    double value = 0.0;
    bool readable = true;
    // The side the text itself says: "Dr" for a minus or a Dr word, "Cr"
    // for a Cr word; empty for a plain figure.
    QString side{};
};
TallyAmount read_amount(const QString& raw);
// The value of read_amount alone.
double amount_value(const QString& raw);
// The GST state code of a state name, or absent.
std::optional<QString> state_code_of(const QString& name);
// Tally's Yes: "yes", "true" or "1", trimmed, any case.
bool is_yes(const QString& s);
bool is_tally_reserved(const QString& name);

// Shared by both Tally readers.
// A master's name: its NAME attribute when that is not empty (a blank one
// names nothing), else its child NAME; trimmed.
QString master_name(pugi::xml_node el);
// A ledger's block: its child `list_tag` when that holds elements, else the
// first `tag` at any depth below it, else a null node.
pugi::xml_node ledger_block(pugi::xml_node ledger, const char* list_tag, const char* tag);
// Tally's sign decides an opening: negative is Dr, zero or more Cr; the
// magnitude is kept.
void set_opening(LedgerSpec& l, double signed_amount);
// A ledger's opening as Tally writes it: the text of its OPENINGBALANCE, or,
// when that is written as an element with children, the text of the AMOUNT
// inside it, its side then given by the ISDEBIT or ISDEEMEDPOSITIVE beside
// it (Yes a debit, No a credit) when there is one, else by Tally's sign. A
// side that cannot be known (a flag that is no Yes or No, flags that
// disagree, a flag against the amount's own minus or Dr/Cr word) is never
// guessed: `side_known` is false. One with children but no amount is
// unreadable; `written` is what stands there, for the notes. No
// OPENINGBALANCE, or an empty one, is a readable 0.
struct TallyOpening {
    TallyAmount amount;
    QString written;
    bool side_known = true;
};
TallyOpening opening_of(pugi::xml_node ledger);
// The entry of an unreadable opening, or of one whose side is not known, in
// the notes.
QString unreadable_opening(const QString& ledger, const TallyOpening& opening);
// The ledger's opening taken into `l`, or named in `unreadable` or
// `unknown_sides` and taken as 0.00; both Tally readers read it so.
void take_opening(LedgerSpec& l, pugi::xml_node ledger, QStringList& unreadable, QStringList& unknown_sides);
// is_bank, is_cash and is_gst_ledger from the words of the ledger's own group
// name and its bank fields (read those first).
void set_kind_flags(LedgerSpec& l);
std::optional<QString> non_empty(const QString& s);

// Throws TallyXmlError ("File not found: <path>", "Could not parse Tally
// XML: <fault>", or the size cap); other read failures (a folder, no
// permission) as the platform's error.
MigrationPayload parse_tally_xml(const QString& file_path);

} // namespace tally_xml
} // namespace migration
