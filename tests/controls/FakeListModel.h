/*
 * Serves a list from three vectors, the leading rows, the items and the trailing rows, which a
 * test fills directly. The list asks for counts and then for rows by index, and every row it gets
 * is a copy held in the one item object. What the list does to the selection is only recorded, for
 * the test to check afterwards. One mutex guards the three vectors and the listeners; the plain
 * settings and the selection records are read and written without it.
 */
#pragma once

#include "controls/lists/ListModel.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A list model over plain rows for the lists' tests. Its one item object is re-pointed at every
// item() or extraRow() call, as the library's models do. A worker thread may replace the rows
// (under the model's mutex) and report the change as the library's scan does.
class FakeListModel : public Controls::ListModel
{
public:
    struct Row
    {
        std::string text;
        std::string detail;
        int number = -1;
        bool enabled = true;
        bool selectable = true;  // may be marked
        bool selectOnCursor = true;
        bool renamable = true;
        bool shaded = false;
        bool highlighted = false;
        Controls::ListColour colour = Controls::noColour;
        int indent = 0;
        std::string suffix;
    };

    static std::vector<Row> named(std::initializer_list<const char*> names)
    {
        std::vector<Row> rows;
        for (const char* n : names) {
            Row row;
            row.text = n;
            rows.push_back(row);
        }
        return rows;
    }
    static std::vector<Row> numbered(int count, const char* prefix = "Item ")
    {
        std::vector<Row> rows;
        for (int i = 0; i < count; ++i) {
            Row row;
            row.text = prefix + std::to_string(i);
            rows.push_back(row);
        }
        return rows;
    }

    std::vector<Row> items;
    std::vector<Row> leading;
    std::vector<Row> trailing;
    int back = -1;
    bool editable = true;
    int columns = 1;
    bool numbers = false;
    // Returned by select whatever the index, so a test chooses the outcome beforehand.
    int selectAnswer = Controls::selectBecameSelected;

    std::vector<int> selected;  // indexes passed to select
    int deselectCalls = 0;
    std::vector<Controls::ListModelListener*> listeners;
    // Not recursive, so no method may call another locking method while it holds it.
    mutable std::mutex mutex;

    // Replaces the items and tells every listener, as a worker thread would.
    void replaceItems(std::vector<Row> rows, int code, bool bFromOtherThread)
    {
        // The listeners are copied and called without the lock, because one that asks the model
        // for its count or rows would otherwise deadlock. A listener removed after the copy is
        // still told, so it has to outlive this call.
        std::vector<Controls::ListModelListener*> toTell;
        {
            std::lock_guard lock(mutex);
            items = std::move(rows);
            toTell = listeners;
        }
        for (Controls::ListModelListener* l : toTell)
            l->onListModelChanged(this, code, bFromOtherThread);
    }

    int itemCount(std::uint64_t, bool bWithExtraRows) override
    {
        std::lock_guard lock(mutex);
        // With 2 leading rows, 3 items and 1 trailing row this gives 6, or 3 without the extra
        // rows.
        const std::size_t n = items.size() + (bWithExtraRows ? leading.size() + trailing.size() : 0);
        return static_cast<int>(n);
    }
    Controls::ExtraRowCounts extraRows(std::uint64_t) override
    {
        std::lock_guard lock(mutex);
        return {static_cast<int>(leading.size()), static_cast<int>(trailing.size())};
    }
    Controls::ListItem* extraRow(std::uint64_t, int i) override
    {
        std::lock_guard lock(mutex);
        // Negative indexes count back from the items: with 2 leading rows, -2 is the first, -1 the
        // one next to the items, and -3 gives null.
        if (i < 0 && -i <= static_cast<int>(leading.size()))
            return point(leading[leading.size() + i]);
        if (i >= 0 && i < static_cast<int>(trailing.size()))
            return point(trailing[i]);
        return nullptr;
    }
    Controls::ListItem* item(std::uint64_t, int index) override
    {
        std::lock_guard lock(mutex);
        // The size is cast to int to keep the comparison signed.
        if (index < 0 || index >= static_cast<int>(items.size()))
            return nullptr;
        return point(items[index]);
    }
    // Both fromRow and the result count the leading rows, while the search covers the items alone.
    // The search starts after fromRow, wraps round, and tries the starting item last.
    int findByInitial(std::uint64_t, int fromRow, char ch) override
    {
        std::lock_guard lock(mutex);
        const int n = static_cast<int>(items.size());
        const int lead = static_cast<int>(leading.size());
        for (int k = 1; k <= n; ++k) {
            // The second modulo keeps the index from going negative when fromRow is a leading row.
            // With 2 leading rows and 3 items, row 4 gives (4 - 2 + 1) % 3 = 0, the first item
            // again.
            const int i = ((fromRow - lead + k) % n + n) % n;
            // Only the item's letter is made upper case, so ch has to be upper case already. The
            // cast is needed because toupper is undefined for negative chars.
            if (!items[i].text.empty() && std::toupper(static_cast<unsigned char>(items[i].text[0])) == ch)
                return i + lead;
        }
        return -1;
    }
    void setListener(std::uint64_t, bool bAdd, Controls::ListModelListener* listener) override
    {
        std::lock_guard lock(mutex);
        // Adding a listener twice or removing an unknown one changes nothing.
        auto it = std::find(listeners.begin(), listeners.end(), listener);
        if (bAdd && it == listeners.end())
            listeners.push_back(listener);
        else if (!bAdd && it != listeners.end())
            listeners.erase(it);
    }
    int backRow(std::uint64_t) override { return back; }
    int select(std::uint64_t, int index) override
    {
        selected.push_back(index);
        return selectAnswer;
    }
    void deselect(std::uint64_t) override { ++deselectCalls; }
    bool isEditable(std::uint64_t) override { return editable; }
    int columnMode(std::uint64_t) override { return columns; }
    bool showNumbers(std::uint64_t) override { return numbers; }

private:
    class Item : public Controls::ListItem
    {
    public:
        Row row;
        bool isEnabled() override { return row.enabled; }
        // Column 1 is the detail; any other column gives the text.
        std::string text(int column) override { return column == 1 ? row.detail : row.text; }
        int number() override { return row.number; }
        int indentLevel() override { return row.indent; }
        std::string suffix() override { return row.suffix; }
        bool isRenamable() override { return row.renamable; }
        bool isSelectable() override { return row.selectable; }
        bool selectOnCursor() override { return row.selectOnCursor; }
        Controls::ListColour colour() override { return row.colour; }
        bool isShaded() override { return row.shaded; }
        bool isHighlighted() override { return row.highlighted; }
    };
    // Called with the mutex held. Copying the row lets the caller read the item after the lock is
    // released, even if the rows are replaced meanwhile, but the next call overwrites it.
    Controls::ListItem* point(const Row& r)
    {
        _item.row = r;
        return &_item;
    }
    Item _item;
};
