#pragma once
// The company record of the reports, in a header of its own so that units
// which cannot include reports_engine.h (the bill-wise ones) can hold one.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// The company's `companies` row, every column in table order; empty when the
// company has no row.
struct CompanyRecord {
    QStringList columns;
    QVariantList values;

    bool empty() const { return columns.isEmpty(); }
    QVariant value(const QString& column) const; // reports_engine.cpp
};
