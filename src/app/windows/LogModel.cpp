/*
 * Presents a stretch of the event log, from FFirst up to but not including FEnd, as list rows.
 * Refresh compares that stretch with the store and announces the difference to the views; with a
 * filter it passes the work to RefreshFiltered, which keeps the matching numbers in FMatches. The
 * text, colour and font of a row are read from the store on request, so rows stay cheap but a line
 * may be gone by then.
 */
#include "app/windows/LogModel.h"

#include "link/EventLog.h"

#include <QColor>
#include <QFont>

#include <algorithm>

TLogModel::TLogModel(TEventLog& log, QObject* parent) : QAbstractListModel(parent), FLog(log) {
    FFirst = FEnd = FLog.First();
    Refresh();
}

int TLogModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(FFilter.Active() ? FMatches.size() : FEnd - FFirst);
}

// The row must lie within rowCount(); it is not checked here.
std::uint64_t TLogModel::Sequence(int row) const {
    return FFilter.Active() ? FMatches[static_cast<std::size_t>(row)]
                            : FFirst + static_cast<std::uint64_t>(row);
}

int TLogModel::RowAtOrAfter(std::uint64_t sequence) const {
    if (FFilter.Active())
        return static_cast<int>(std::lower_bound(FMatches.begin(), FMatches.end(), sequence) -
                                FMatches.begin());
    return static_cast<int>(std::clamp(sequence, FFirst, FEnd) - FFirst);
}

QString TLogModel::RowText(int row) const {
    return data(index(row), Qt::DisplayRole).toString();
}

QVariant TLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::FontRole &&
        role != Qt::ToolTipRole)
        return {};
    const std::uint64_t sequence = Sequence(index.row());
    // Stays invalid when the store hands over no line for this number.
    QVariant value;
    FLog.Read(sequence, sequence + 1,
              [&](std::uint64_t, const TLogLine& line, std::string_view sender) {
                  switch (role) {
                  case Qt::DisplayRole:
                  case Qt::ToolTipRole:
                      value = QString::fromStdString(FormatLogLine(line, sender));
                      break;
                  case Qt::ForegroundRole:
                      value = QColor::fromRgb(LogLineStyle(line.Status).Rgb);
                      break;
                  case Qt::FontRole:
                      // Only bold lines get a font; TLogView takes a valid value to mean bold.
                      if (LogLineStyle(line.Status).Bold) {
                          QFont font;
                          font.setBold(true);
                          value = font;
                      }
                      break;
                  default:
                      break;
                  }
              });
    return value;
}

void TLogModel::SetFilter(const TLogFilter& filter) {
    if (filter == FFilter)
        return;
    beginResetModel();
    FFilter = filter;
    FMatches.clear();
    // Moving FEnd back to the store's first line makes the Refresh below test the whole log
    // against the new filter, not just later lines.
    FFirst = FEnd = FLog.First();
    endResetModel();
    Refresh();
}

bool TLogModel::Refresh() {
    const std::uint64_t end = FLog.End();
    // Writers may add and drop lines between the two calls; the limit keeps first from passing
    // end, where the unsigned differences would wrap.
    const std::uint64_t first = std::min(FLog.First(), end);
    if (first == FFirst && end == FEnd)
        return false;
    if (FFilter.Active())
        return RefreshFiltered(first, end);
    if (first >= FEnd || first < FFirst || end < FEnd) {
        // Cleared, or everything shown was dropped: start again.
        beginResetModel();
        FFirst = first;
        FEnd = end;
        endResetModel();
        return true;
    }
    // Showing 100 to 149 when the store holds 120 to 179: rows 0 to 19 go, leaving 30, then rows
    // 30 to 59 are added.
    if (first > FFirst) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(first - FFirst) - 1);
        FFirst = first;
        endRemoveRows();
    }
    if (end > FEnd) {
        // The row numbers must be worked out before FEnd moves, since rowCount() depends on it.
        beginInsertRows(QModelIndex(), rowCount(), rowCount() + static_cast<int>(end - FEnd) - 1);
        FEnd = end;
        endInsertRows();
    }
    return true;
}

bool TLogModel::RefreshFiltered(std::uint64_t first, std::uint64_t end) {
    bool changed = false;
    // Lines the store let go of (dropped or cleared) leave from the top.
    const auto kept = std::lower_bound(FMatches.begin(), FMatches.end(), first);
    // FMatches is in ascending order, so the dropped lines form its front: with 5, 9 and 14 kept
    // and first at 10, rows 0 and 1 go.
    if (kept != FMatches.begin()) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(kept - FMatches.begin()) - 1);
        FMatches.erase(FMatches.begin(), kept);
        endRemoveRows();
        changed = true;
    }
    FFirst = first;
    // Only the lines added since the last look are tested.
    // In blocks, so that writers never wait long for the log's lock.
    constexpr std::uint64_t Block = 16384;
    std::vector<std::uint64_t> found;
    // Starts at first when lines were dropped before they were ever looked at. 40000 new lines are
    // read as 16384, 16384 and 7232.
    for (std::uint64_t from = std::max(FEnd, first); from < end; from += Block)
        FLog.Read(from, std::min(end, from + Block),
                  [&](std::uint64_t sequence, const TLogLine& line, std::string_view sender) {
                      if (FFilter.Matches(line, sender))
                          found.push_back(sequence);
                  });
    // Moves on even when nothing matched, so the same lines are not tested again.
    FEnd = end;
    if (!found.empty()) {
        beginInsertRows(QModelIndex(), rowCount(), rowCount() + static_cast<int>(found.size()) - 1);
        FMatches.insert(FMatches.end(), found.begin(), found.end());
        endInsertRows();
        changed = true;
    }
    return changed;
}
