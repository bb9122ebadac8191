#pragma once
// Company slugs name the company's files. Every slug comes from slug_from_name
// and every path built from one is checked to stay inside its folder.

#include <QString>

constexpr int kSlugMaxLength = 30;
// Document stores live beside the company files as "<slug>_store.db".
inline constexpr char kStoreSlugSuffix[] = "_store";

// The slug of a company name: lower case, every character outside [a-z0-9_-]
// becomes "_" (one for one), cut to 30 characters, "_" stripped from both
// ends. May be empty; require_valid_slug refuses that.
QString slug_from_name(const QString& name);

// True for a slug that names a document store rather than a company.
bool is_store_slug(const QString& slug);

// A slug for a name that gives none of its own (written without a-z or 0-9):
// `prefix` followed by eight hex digits that depend only on the name, so the
// same name always gives the same slug.
QString generated_slug(const QString& prefix, const QString& name);

// Empty when the slug is usable, otherwise the sentence saying why not.
QString slug_problem(const QString& slug);
bool is_valid_slug(const QString& slug);
// Throws UserError with the sentence of slug_problem.
void require_valid_slug(const QString& slug);

// folder joined with file_name, refused (UserError) when the result would lie
// outside folder or file_name carries a folder part of its own.
QString path_inside(const QString& folder, const QString& file_name);
