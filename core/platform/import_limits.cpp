/*
 * Keeps imported sheets and XML parts from taking unbounded memory. A SheetBudget counts rows,
 * cells, cell room and text while a sheet is read, and throws a UserError naming the limit that
 * was passed; check_grid does the same for a sheet whose size is known in advance. XML is limited
 * lower down: load_untrusted_xml sets a per-thread allowance that the parser's allocator draws on.
 */
#include "core/platform/import_limits.h"

#include "core/platform/errors.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <utility>

namespace import_limits {
namespace {

// What the parse of a part from outside may still allocate on this thread;
// negative while none runs, so every other use of the XML library is free.
thread_local qint64 xml_budget = -1;

void* budgeted_allocate(std::size_t size)
{
    if (xml_budget >= 0) {
        // The null makes pugixml end the parse with status_out_of_memory. Frees give nothing back,
        // so the budget limits the sum of all allocations in one parse, not the peak.
        if (qint64(size) > xml_budget)
            return nullptr;
        xml_budget -= qint64(size);
    }
    return std::malloc(size);
}

// Installed before main runs, while no document exists; the library's own
// defaults are malloc and free too, so nothing is freed by a stranger.
const bool budget_installed = [] {
    pugi::set_memory_management_functions(budgeted_allocate, std::free);
    return true;
}();

} // namespace

SheetBudget::SheetBudget(QString what, QString unit, qint64 max_text)
    : what_(std::move(what)), unit_(std::move(unit)), max_text_(max_text)
{
}

QString SheetBudget::subject(const QString& where) const
{
    return where.isEmpty() ? QStringLiteral("The %1").arg(unit_) : where;
}

void SheetBudget::take_row(qint64 number)
{
    if (number > MAX_ROWS)
        throw UserError(QStringLiteral("The %1 has more than %2 rows, too many for %3.").arg(unit_).arg(MAX_ROWS).arg(what_));
}

void SheetBudget::take_cell(qint64 column, const QString& where)
{
    // Columns count from 0, so the last one allowed is MAX_COLUMNS - 1.
    if (column < 0 || column >= MAX_COLUMNS)
        throw UserError(QStringLiteral("%1 is wider than %2 columns, too wide for %3.")
                            .arg(subject(where))
                            .arg(MAX_COLUMNS)
                            .arg(what_));
    // A filled cell draws on the same count as an empty one.
    take_empty_cell();
}

void SheetBudget::take_empty_cell()
{
    if (++cells_ > MAX_CELLS)
        throw UserError(QStringLiteral("The %1 has more than %2 cells, too many for %3.").arg(unit_).arg(MAX_CELLS).arg(what_));
}

void SheetBudget::take_room(qint64 count)
{
    // Room is counted apart from cells: a few cells placed far apart stay under the cell limit and
    // can still need a large grid in memory.
    room_ += count;
    if (room_ > MAX_CELL_ROOM)
        throw UserError(QStringLiteral("The %1's cells are spread so thinly that reading it would hold more than %2 "
                                       "cells in memory, too many for %3.")
                            .arg(unit_)
                            .arg(MAX_CELL_ROOM)
                            .arg(what_));
}

void SheetBudget::take_text(qint64 chars, const QString& where) const
{
    // Text is limited cell by cell; no total is kept.
    check_cell_text(chars, max_text_, where, what_);
}

void check_cell_text(qint64 chars, qint64 max_chars, const QString& where, const QString& what)
{
    if (chars > max_chars)
        throw UserError(QStringLiteral("%1 holds a cell of more than %2 characters, too long for %3.")
                            .arg(where)
                            .arg(max_chars)
                            .arg(what));
}

qint64 check_grid(qint64 rows, qint64 columns, qint64 room_so_far, const QString& what)
{
    if (rows > MAX_ROWS)
        throw UserError(QStringLiteral("The sheet has more than %1 rows, too many for %2.").arg(MAX_ROWS).arg(what));
    if (columns > MAX_COLUMNS)
        throw UserError(
            QStringLiteral("The sheet is wider than %1 columns, too wide for %2.").arg(MAX_COLUMNS).arg(what));
    // Both factors are capped above before they are multiplied, which bounds the product. 1000
    // rows by 20 columns after a room of 5000 gives 25000, and the caller passes that in with the
    // next sheet.
    const qint64 room = room_so_far + rows * columns;
    if (room > MAX_CELL_ROOM)
        throw UserError(QStringLiteral("A sheet of the workbook spans %1 rows by %2 columns; with the sheets before "
                                       "it, reading it would hold more than %3 cells in memory, too many for %4.")
                            .arg(rows)
                            .arg(columns)
                            .arg(MAX_CELL_ROOM)
                            .arg(what));
    return room;
}

XmlVerdict load_untrusted_xml(pugi::xml_document& doc, const char* data, std::size_t size)
{
    // The declaration is parsed as a node, not searched for in the bytes: a
    // UTF-16 part spells it with zero bytes between the letters.
    xml_budget = MAX_XML_MEMORY;
    // By default pugixml skips a document type silently; parse_doctype keeps it as a node that can
    // be found below. parse_ws_pcdata keeps text made only of blanks, which may be a cell's
    // content.
    const pugi::xml_parse_result res =
        doc.load_buffer(data, size, pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype);
    // Lifted straight after the parse, before any return, or later XML work on this thread would
    // be charged to this budget.
    xml_budget = -1;
    if (res.status == pugi::status_out_of_memory) {
        // Drops the part of the tree built before the allowance ran out.
        doc.reset();
        return XmlVerdict::TooLarge;
    }
    if (!res)
        return res.status == pugi::status_bad_doctype ? XmlVerdict::HasDocumentType : XmlVerdict::Malformed;
    if (doc.find_node([](const pugi::xml_node& n) { return n.type() == pugi::node_doctype; })) {
        doc.reset();
        return XmlVerdict::HasDocumentType;
    }
    return XmlVerdict::Ok;
}

} // namespace import_limits
