#pragma once
// One small .xlsx written with libxlsxwriter, holding a cell of each kind:
// sheet "One" with "Head" in C1; 1500 (shown 1,500.00), 1500.5, 1 April 2024
// 09:30 (date-styled), 0, TRUE and =A2*2 stored as 3000 in row 2; "x" in C4.
// Sheet "Empty"; sheet "Three", hidden, with "third" in A1.

#include <QString>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace xlsx_fixture {

inline QString write_sample(const QString& path)
{
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd mmm yyyy");
    lxw_format* grouped = workbook_add_format(wb);
    format_set_num_format(grouped, "#,##0.00");
    lxw_worksheet* one = workbook_add_worksheet(wb, "One");
    workbook_add_worksheet(wb, "Empty");
    lxw_worksheet* three = workbook_add_worksheet(wb, "Three");
    worksheet_hide(three);
    worksheet_write_string(one, 0, 2, "Head", nullptr);
    worksheet_write_number(one, 1, 0, 1500, grouped);
    worksheet_write_number(one, 1, 1, 1500.5, nullptr);
    lxw_datetime when = {2024, 4, 1, 9, 30, 0};
    worksheet_write_datetime(one, 1, 2, &when, date);
    worksheet_write_number(one, 1, 3, 0, nullptr);
    worksheet_write_boolean(one, 1, 4, 1, nullptr);
    worksheet_write_formula_num(one, 1, 5, "=A2*2", nullptr, 3000);
    worksheet_write_string(one, 3, 2, "x", nullptr);
    worksheet_write_string(three, 0, 0, "third", nullptr);
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return path;
}

} // namespace xlsx_fixture
