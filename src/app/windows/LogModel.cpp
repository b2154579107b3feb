#include "app/windows/LogModel.h"

#include "link/EventLog.h"
#include "link/LogLineText.h"

#include <QColor>
#include <QFont>

TLogModel::TLogModel(TEventLog& log, QObject* parent) : QAbstractListModel(parent), FLog(log) {
    FFirst = FEnd = FLog.First();
    Refresh();
}

int TLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FEnd - FFirst);
}

QVariant TLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::FontRole &&
        role != Qt::ToolTipRole)
        return {};
    const std::uint64_t sequence = FFirst + static_cast<std::uint64_t>(index.row());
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

bool TLogModel::Refresh() {
    const std::uint64_t end = FLog.End();
    const std::uint64_t first = std::min(FLog.First(), end);
    if (first == FFirst && end == FEnd)
        return false;
    if (first >= FEnd || first < FFirst || end < FEnd) {
        // Cleared, or everything shown was dropped: start again.
        beginResetModel();
        FFirst = first;
        FEnd = end;
        endResetModel();
        return true;
    }
    if (first > FFirst) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(first - FFirst) - 1);
        FFirst = first;
        endRemoveRows();
    }
    if (end > FEnd) {
        beginInsertRows(QModelIndex(), rowCount(), rowCount() + static_cast<int>(end - FEnd) - 1);
        FEnd = end;
        endInsertRows();
    }
    return true;
}
