#pragma once

#include <QAbstractListModel>

#include <cstdint>

class TEventLog;

// The event log as rows of a list, read from the store itself: nothing is
// copied, and a line becomes text and colour only when it is shown. Refresh
// takes in what the writers added (and lets go of what the store dropped)
// with one change notification per kind, however many lines came.
class TLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TLogModel(TEventLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Follows the store: returns true when rows were added or removed.
    bool Refresh();

    std::uint64_t FirstSequence() const { return FFirst; }

private:
    TEventLog& FLog;
    std::uint64_t FFirst = 0;
    std::uint64_t FEnd = 0;
};
