/*
 * Fetches every row of Entity matching the predicate from the shared manager and returns them cast
 * to Entity, or an empty vector when the fetch yields nothing.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "Classes/Store/DBManager.h"

// The rows of `Entity` that match `predicate` in the shared database context, typed.
template <class Entity>
std::vector<std::shared_ptr<Entity>> fetchedRows(const coredata::Predicate& predicate = {}) {
    std::optional<coredata::ObjectList> rows;
    std::optional<coredata::Error> error;
    EXPECT_TRUE(DBManager::sharedDBManager().findObjectsInEntityWithPredicate(
        Entity::EntityName, predicate, rows, error));
    std::vector<std::shared_ptr<Entity>> typed;
    for (const auto& row : rows.value_or(coredata::ObjectList{}))
        typed.push_back(std::static_pointer_cast<Entity>(row));
    return typed;
}
