#pragma once
// Writes titles into a library table: the insert that decides "new or
// present", then the columns of one import in one statement.

#include "scan/titlereader.h"
#include "storage/cataloguedb.h"

#include <string>

namespace vesk {

class TitleWriter {
public:
    TitleWriter(CatalogueDb &db, const std::string &library);

    [[nodiscard]] bool isValid() const { return m_valid; }
    // Inserts a row keyed by key; false when the row exists (or the table is missing).
    bool insertRow(const std::string &key);
    // Deletes the row keyed by key (an insert taken back).
    bool deleteRow(const std::string &key);
    // Writes the import columns of a prepared title into its row. keepMarks
    // leaves the favourite and watched marks as they are (a re-read of one
    // title is not a reset of the person's marks).
    bool writeColumns(const PreparedTitle &title, const std::string &updatedText,
                      bool keepMarks = false);

private:
    CatalogueDb &m_db;
    bool m_valid = false;
    Statement m_insert;
    Statement m_delete;
    Statement m_updateWithNfo;
    Statement m_updateWithoutNfo;
    Statement m_updateWithNfoKeepMarks;
    Statement m_updateWithoutNfoKeepMarks;
};

// Imports one title folder: "成功" when the row was written, "存在" when it
// already existed and force is off, "失败" when a cache picture could not be
// written (a new row is taken back, an existing one left as it was).
std::string importTitle(CatalogueDb &db, const std::string &library, const std::string &folder,
                        bool force, const CacheFolders &caches);

} // namespace vesk
