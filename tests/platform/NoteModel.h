/*
 * Builds a one-entity "Note" model for database tests and gives each running test its own database
 * file path. makeNoteModel pairs five typed attributes with numbered schema steps, and notePath
 * names the file after the current suite, the current test and a caller-chosen name.
 */
#pragma once

#include "platform/coredata/ManagedObjectModel.h"
#include "platform/foundation/DocumentsFolder.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

// A one-entity model for exercising the database stand-in on real files.
inline std::shared_ptr<const coredata::ManagedObjectModel> makeNoteModel(
    bool withRankIndex = true) {
    auto model = std::make_shared<coredata::ManagedObjectModel>();
    model->addEntity(
        coredata::EntityDescription("Note", {{"title", coredata::AttributeType::String},
                                             {"rank", coredata::AttributeType::Integer},
                                             {"done", coredata::AttributeType::Boolean},
                                             {"score", coredata::AttributeType::Double},
                                             {"when", coredata::AttributeType::Date}}));
    // Step 1 creates a table whose columns match the attribute list, with Z_PK as the
    // autoincrement key; Boolean and Date values are stored in INTEGER columns.
    model->addSchemaStep({1,
                          {"CREATE TABLE \"Note\" (\"Z_PK\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "\"title\" TEXT, \"rank\" INTEGER, \"done\" INTEGER, \"score\" REAL, "
                           "\"when\" INTEGER)"}});
    // Passing false leaves out step 2, so the model has only the table-creating step and no index
    // on rank.
    if (withRankIndex) {
        model->addSchemaStep({2, {"CREATE INDEX \"Note_rank\" ON \"Note\" (\"rank\")"}});
    }
    return model;
}

// A database file of its own for the running test.
inline QString notePath(const char* name) {
    // current_test_info() is null outside a running test, so notePath may only be called from
    // inside a test body.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // For example, suite "StoreTest", test "Opens" and name "a" give "StoreTest-Opens-a.sqlite"
    // inside the documents folder.
    return foundation::DocumentsFolder::pathFor(
        QString("%1-%2-%3.sqlite").arg(test->test_suite_name(), test->name(), name));
}
