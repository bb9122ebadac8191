#pragma once
// The widget classes the society screens' headers name only by pointer, so
// each header needs one line instead of its own list.

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QFormLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTextEdit;
class QTimeEdit;
class QVBoxLayout;
class QWidget;

namespace bento {
class KPITile;
}
namespace record_table {
class RecordTable;
}
