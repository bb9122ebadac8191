#pragma once
// Company slugs name the company's files. Every slug comes from slug_from_name
// and every path built from one is checked to stay inside its folder.

#include <QString>

constexpr int kSlugMaxLength = 30;

// The slug of a company name: lower case, every character outside [a-z0-9_-]
// becomes "_" (one for one), cut to 30 characters, "_" stripped from both
// ends. May be empty; require_valid_slug refuses that.
QString slug_from_name(const QString& name);

// Empty when the slug is usable, otherwise the sentence saying why not.
QString slug_problem(const QString& slug);
bool is_valid_slug(const QString& slug);
// Throws UserError with the sentence of slug_problem.
void require_valid_slug(const QString& slug);

// folder joined with file_name, refused (UserError) when the result would lie
// outside folder or file_name carries a folder part of its own.
QString path_inside(const QString& folder, const QString& file_name);
