#pragma once

#include "link/LogLineText.h"

#include <QAbstractListModel>

#include <cstdint>
#include <deque>
#include <optional>

class TEventLog;

// The event log as rows of a list, read from the store itself: nothing is
// copied, and a line becomes text and colour only when it is shown. Refresh
// takes in what the writers added (and lets go of what the store dropped)
// with one change notification per kind, however many lines came.
//
// Each row stands for one line, named by its sequence number in the store.
// Without a filter row r is line First + r; with one, the model keeps the
// sequence numbers of the lines that pass, found as they arrive.
class TLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TLogModel(TEventLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Follows the store: returns true when rows were added or removed.
    bool Refresh();

    // Shows only the lines that pass; the rows are made again.
    void SetFilter(const TLogFilter& filter);
    const TLogFilter& Filter() const { return FFilter; }

    std::uint64_t FirstSequence() const { return FFirst; }
    // The line a row shows, and the first row showing a line at or after
    // `sequence` (rowCount() when there is none).
    std::uint64_t Sequence(int row) const;
    int RowAtOrAfter(std::uint64_t sequence) const;
    // The text of a row as the window shows it.
    QString RowText(int row) const;

private:
    bool RefreshFiltered(std::uint64_t first, std::uint64_t end);

    TEventLog& FLog;
    std::uint64_t FFirst = 0;
    std::uint64_t FEnd = 0;
    TLogFilter FFilter;
    std::deque<std::uint64_t> FMatches; // with a filter: the lines that pass, in order
};
