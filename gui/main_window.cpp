// SPDX-License-Identifier: MIT
// The main window: its controls and menus, the stored choices, a run on a worker thread with its
// log, progress and summary, and the check for updates.
#include "main_window.h"

#include "app/update_check.h"
#include "app/version.h"
#include "map_view.h"
#include "radio_group.h"
#include "settings_file.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <strings.h>

namespace hexmoor
{
namespace
{
const QString InputPlaceholder = QStringLiteral("< input folder >");
const QString OutputPlaceholder = QStringLiteral("< output folder >");
constexpr int OpenStateRow = 2; // "Open" in the operational state list
// The tooltips of the options that the input folder may leave unfilled (the reason goes first).
const QString TurnsToolTip =
    QStringLiteral("Read the turn restrictions and write them into turns.txt (off: --no-turns)");
const QString CycleFacilityToolTip =
    QStringLiteral("Add the CycleFacility field (--cycle-facility)");

// Hands the run's log lines to the window's thread in the order they are written. The run has a
// thread of its own, so there is nothing to pump.
class WindowLogSink final : public LogSink
{
public:
    explicit WindowLogSink(MainWindow* Window) : FWindow(Window) {}

    void AppendLogLine(std::string_view Text) override
    {
        QMetaObject::invokeMethod(
            FWindow,
            [Window = FWindow, Line = QString::fromUtf8(Text.data(), qsizetype(Text.size()))]
            { Window->AppendLogLine(Line); },
            Qt::QueuedConnection);
    }
    // A warning joins the log as its own line.
    void OnWarning(std::string_view Text) override
    {
        AppendLogLine("Warning: " + std::string(Text));
    }

private:
    MainWindow* FWindow; // outlives the run: the window waits for it before it is destroyed
};

// Hands the run's stage, share of bytes read and the time the stage still needs to the window's
// thread.
class WindowProgressSink final : public TProgressSink
{
public:
    explicit WindowProgressSink(MainWindow* Window) : FWindow(Window) {}

    void OnProgress(const TProgress& Progress) override
    {
        const double secondsLeft =
            FTimeLeft.Update(Progress, TTimeLeftEstimate::TClock::now()).value_or(-1.0);
        // BytesTotal is the sizes recorded in the gzip files, a hint that may fall short.
        const int permille = Progress.BytesTotal == 0
                                 ? -1
                                 : int(std::min<std::uint64_t>(1000, Progress.BytesDone * 1000 /
                                                                         Progress.BytesTotal));
        QMetaObject::invokeMethod(
            FWindow,
            [Window = FWindow,
             Stage = QString::fromUtf8(Progress.Stage.data(), qsizetype(Progress.Stage.size())),
             Index = Progress.FileIndex, Count = Progress.FileCount, permille, secondsLeft]
            { Window->ShowProgress(Stage, Index, Count, permille, secondsLeft); },
            Qt::QueuedConnection);
    }

private:
    MainWindow* FWindow; // outlives the run, as above
    TTimeLeftEstimate FTimeLeft;
};

QCheckBox* AddCheckBox(QLayout* Layout, const QString& Caption, const char* Name, bool Ticked,
                       const QString& ToolTip)
{
    auto* box = new QCheckBox(Caption);
    box->setObjectName(QString::fromLatin1(Name));
    box->setChecked(Ticked);
    box->setToolTip(ToolTip);
    Layout->addWidget(box);
    return box;
}

QString ToQString(std::string_view Text)
{
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

// What each output format writes, for its button's tooltip: the files from the format table.
QString FormatToolTip(const TLayerFormatInfo& Format)
{
    QString what;
    switch (Format.Format)
    {
    case TLayerFormat::MIF:
        what = QStringLiteral("MapInfo Interchange Format");
        break;
    case TLayerFormat::SHP:
        what = QStringLiteral("Shapefile");
        break;
    case TLayerFormat::TAB:
        what = QStringLiteral("MapInfo TAB");
        break;
    case TLayerFormat::GML2:
        what = QStringLiteral("GML 2, in UTF-8");
        break;
    case TLayerFormat::GPKG:
        what = QStringLiteral("GeoPackage, with the layer and a table of the turns");
        break;
    case TLayerFormat::Osm:
        what = QStringLiteral("OpenStreetMap PBF for OSRM, GraphHopper, Valhalla and Routino, "
                              "in WGS84, with turn restriction relations");
        break;
    case TLayerFormat::OsmXml:
        what = QStringLiteral("OpenStreetMap XML (osm2pgrouting and other XML readers), in WGS84, "
                              "with turn restriction relations");
        break;
    case TLayerFormat::PgRouting:
        what = QStringLiteral("A routable network in a PostgreSQL database with PostGIS and "
                              "pgRouting; the output folder receives turns.txt");
        break;
    }
    QStringList files;
    for (const std::string& file : LayerFileNames(Format))
        files << QString::fromStdString(file);
    if (!files.isEmpty())
        what += QStringLiteral(": ") + files.join(QStringLiteral(", "));
    if (Format.ShortFieldNames)
        what += QStringLiteral("; field names cut to ten characters");
    if (Format.Fallback)
        what += QStringLiteral("; ") + ToQString(LayerFormatInfo(*Format.Fallback).Caption) +
                QStringLiteral(" when its library is missing");
    return what + QStringLiteral(" (--format ") + ToQString(Format.CommandName) + QLatin1Char(')');
}

// The tooltips of the items of a table of choices: each item's text and its command-line value.
template <typename TRow>
void SetItemToolTips(RadioGroup* Group, std::span<const TRow> Rows, const char* Option,
                     std::initializer_list<const char*> Texts)
{
    std::size_t i = 0;
    for (const char* text : Texts)
    {
        Group->Item(int(i))->setToolTip(QString::fromUtf8(text) + QStringLiteral(" (") +
                                        QLatin1String(Option) + QLatin1Char(' ') +
                                        ToQString(Rows[i].CommandName) + QLatin1Char(')'));
        ++i;
    }
}

// A tooltip that starts with why an option is greyed, when it is.
QString WithReason(const std::string& Why, const QString& ToolTip)
{
    return Why.empty() ? ToolTip : QString::fromStdString(Why) + QLatin1Char('\n') + ToolTip;
}

QToolButton* FolderButton(const QString& ToolTip, const char* Name, QWidget* Parent)
{
    auto* button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setIcon(Parent->style()->standardIcon(QStyle::SP_DirOpenIcon));
    button->setToolTip(ToolTip);
    button->setAccessibleName(ToolTip);
    return button;
}

// Where the user manual is: beside the program, or in the installed documentation folder.
QString ManualPath()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString candidates[] = {
        programFolder + QStringLiteral("/hexmoor.html"),
        programFolder + QStringLiteral("/../share/doc/hexmoor/hexmoor.html"),
    };
    for (const QString& candidate : candidates)
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    return candidates[0];
}
// The window captions of a table's rows, in their order ("&" doubled, so that it shows).
template <typename TRow> QStringList Captions(std::span<const TRow> Rows)
{
    QStringList Result;
    for (const TRow& Row : Rows)
        Result << QString::fromUtf8(Row.Caption.data(), static_cast<qsizetype>(Row.Caption.size()))
                      .replace(QLatin1Char('&'), QStringLiteral("&&"));
    return Result;
}

// The value of the row a radio group's ItemIndex ticks; none when no row is ticked.
template <typename TRow, typename TValue>
std::optional<TValue> FromItemIndex(int Index, std::span<const TRow> Rows, TValue TRow::*Value)
{
    if (Index < 0 || static_cast<std::size_t>(Index) >= Rows.size())
        return std::nullopt;
    return Rows[static_cast<std::size_t>(Index)].*Value;
}
} // namespace

QString WithTrailingSeparator(const QString& Folder)
{
    if (Folder.isEmpty() || Folder.endsWith(QLatin1Char('/')))
        return Folder;
    return Folder + QLatin1Char('/');
}

std::vector<std::string> SortedStates(std::vector<std::string> States)
{
    std::stable_sort(States.begin(), States.end(),
                     [](const std::string& A, const std::string& B)
                     { return ::strcasecmp(A.c_str(), B.c_str()) < 0; });
    return States;
}

MainWindow::MainWindow(std::filesystem::path SettingsFolder, std::unique_ptr<UserDialogs> Dialogs,
                       QWidget* Parent)
    : QMainWindow(Parent), FSettingsFolder(std::move(SettingsFolder)), FDialogs(std::move(Dialogs)),
      FRun([](const ConversionSettings& Settings, LogSink& Log, TProgressSink* Progress,
              const TCancelToken* Cancel)
           { return RunConversion(Settings, Log, Progress, Cancel); })
{
    if (!FDialogs)
        FDialogs = std::make_unique<QtUserDialogs>(this);
    setWindowTitle(QStringLiteral("hexmoor"));
    BuildControls();
    BuildMenus();
    LoadSettings();
    SetOpeningSize(); // once the menus and the controls the settings show are in place
}

MainWindow::~MainWindow()
{
    // Closing stops a run, but a window destroyed without closing stops it too and waits: the
    // worker threads post to this object.
    FClosing = true;
    if (FCancel)
        FCancel->Cancel();
    if (FRunThread.joinable())
        FRunThread.join();
    for (std::thread& check : FUpdateThreads)
        check.join();
}

void MainWindow::BuildControls()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);

    // Folders.
    auto* folders = new QGridLayout;
    sbSelInputDirectory =
        FolderButton(QStringLiteral("Select folder for input"), "sbSelInputDirectory", central);
    sbSelInputDirectory->setToolTip(
        QStringLiteral("Select folder for input: the product's files (the .gml.gz files or the NGD "
                       "tables trn_*.gpkg, trn_*.csv), its COU change folders and speed tables"));
    sbSelOutputDirectory =
        FolderButton(QStringLiteral("Select folder for output"), "sbSelOutputDirectory", central);
    sbSelOutputDirectory->setToolTip(
        QStringLiteral("Select folder for output: it receives the layer highways.*, turns.txt and "
                       "report.html"));
    inputFolderLabel = new QLabel(InputPlaceholder, central);
    inputFolderLabel->setObjectName(QStringLiteral("inputFolderLabel"));
    outputFolderLabel = new QLabel(OutputPlaceholder, central);
    outputFolderLabel->setObjectName(QStringLiteral("outputFolderLabel"));
    for (QLabel* label : {inputFolderLabel, outputFolderLabel})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folders->addWidget(sbSelInputDirectory, 0, 0);
    folders->addWidget(inputFolderLabel, 0, 1);
    // The product the input folder holds, or the choice of the two when it holds both.
    inputProductLabel = new QLabel(central);
    inputProductLabel->setObjectName(QStringLiteral("inputProductLabel"));
    productChoice = new QComboBox(central);
    productChoice->setObjectName(QStringLiteral("productChoice"));
    productChoice->setToolTip(
        QStringLiteral("The input folder holds both products: choose the one to read"));
    for (const TInputProductInfo& product : InputProducts())
        productChoice->addItem(
            QString::fromUtf8(product.Caption.data(), qsizetype(product.Caption.size())),
            int(product.Product));
    productChoice->setVisible(false);
    connect(productChoice, &QComboBox::currentIndexChanged, this,
            [this]
            {
                FUnfillable = UnfillableOptions(FInputFolder.toStdString(), ShownProduct());
                UpdateOptionStates();
            });
    auto* product = new QHBoxLayout;
    product->addWidget(inputProductLabel);
    product->addWidget(productChoice);
    folders->addLayout(product, 0, 2);
    folders->addWidget(sbSelOutputDirectory, 1, 0);
    folders->addWidget(outputFolderLabel, 1, 1);
    folders->setColumnStretch(1, 1);
    outer->addLayout(folders);
    connect(sbSelInputDirectory, &QToolButton::clicked, this, &MainWindow::SelectInputFolder);
    connect(sbSelOutputDirectory, &QToolButton::clicked, this, &MainWindow::SelectOutputFolder);

    auto* options = new QHBoxLayout;

    // Formats.
    auto* formats = new QVBoxLayout;
    QStringList formatCaptions;
    std::vector<const TLayerFormatInfo*> shownFormats;
    for (const TLayerFormatInfo& format : LayerFormats())
        if (format.InWindow)
        {
            formatCaptions << ToQString(format.Caption);
            shownFormats.push_back(&format);
        }
    // Three columns, so that the options leave the map its room.
    rgOutputFormat = new RadioGroup(QStringLiteral("Output format"), formatCaptions, central, 3);
    rgOutputFormat->setObjectName(QStringLiteral("rgOutputFormat"));
    rgOutputFormat->setToolTip(QStringLiteral("The format of the layer \"highways\" (--format)"));
    for (std::size_t i = 0; i < shownFormats.size(); ++i)
    {
        QRadioButton* item = rgOutputFormat->Item(int(i));
        item->setToolTip(FormatToolTip(*shownFormats[i]));
        connect(item, &QRadioButton::toggled, this, &MainWindow::UpdateGoState);
        // Choosing the database asks for its server at once, unless it is known.
        if (shownFormats[i]->DatabaseOutput)
            connect(item, &QRadioButton::clicked, this,
                    [this]
                    {
                        if (!FPgConnectionSet)
                            EditPgConnection();
                    });
    }
    rgRestrictionFormat = new RadioGroup(QStringLiteral("Restriction format"),
                                         Captions(RestrictionFormats()), central);
    rgRestrictionFormat->setObjectName(QStringLiteral("rgRestrictionFormat"));
    rgRestrictionFormat->setToolTip(QStringLiteral(
        "How the vehicle restriction values (height, width, length, weight) are written "
        "(--restriction-format)"));
    SetItemToolTips(rgRestrictionFormat, RestrictionFormats(), "--restriction-format",
                    {"Metres and tonnes as decimals",
                     "Decimetres and half tonnes as whole numbers from 0 to 255"});
    // The character set of MIF, SHP and TAB texts; GML2 is UTF-8 whatever is chosen.
    QStringList charsetCaptions;
    for (const TOutputCharsetInfo& charset : OutputCharsets())
        charsetCaptions << QString::fromUtf8(charset.Caption.data(),
                                             static_cast<qsizetype>(charset.Caption.size()));
    rgCharset =
        new RadioGroup(QStringLiteral("Character set (MIF, SHP, TAB)"), charsetCaptions, central);
    rgCharset->setObjectName(QStringLiteral("rgCharset"));
    rgCharset->setToolTip(
        QStringLiteral("The character set of the layer's texts in MIF, SHP and "
                       "TAB; GML2, GPKG, OSM and pgRouting are UTF-8 (--charset)"));
    SetItemToolTips(rgCharset, OutputCharsets(), "--charset",
                    {"What MapInfo and dBase readers in Britain expect; a character it cannot hold "
                     "(Welsh w or y with circumflex) is written as \"?\"",
                     "Every character; MIF and SHP declare it in their files, TAB where the "
                     "MapInfo library can"});
    formats->addWidget(rgOutputFormat);
    formats->addWidget(rgRestrictionFormat);
    formats->addWidget(rgCharset);
    formats->addStretch();
    options->addLayout(formats);

    // Switches.
    auto* switches = new QVBoxLayout;
    cbCOU = AddCheckBox(switches, QStringLiteral("COUx folders"), "cbCOU", true,
                        QStringLiteral("Read the change-only updates in the folders COU1, COU2, "
                                       "... of the input folder (off: --no-change-folders)"));
    cbPaths = AddCheckBox(switches, QStringLiteral("Paths"), "cbPaths", true,
                          QStringLiteral("Read connecting nodes, path links, connecting links and "
                                         "path ferries (off: --no-paths)"));
    cbTurns =
        AddCheckBox(switches, QStringLiteral("Turn restrictions"), "cbTurns", true, TurnsToolTip);
    cbFerries = AddCheckBox(switches, QStringLiteral("Ferries"), "cbFerries", true,
                            QStringLiteral("Read ferry links (off: --no-ferries)"));
    cbSplitLoops = AddCheckBox(switches, QStringLiteral("Split loop links"), "cbSplitLoops", true,
                               QStringLiteral("Split links that close on themselves "
                                              "(off: --no-split-loops)"));
    cbTracks = AddCheckBox(switches, QStringLiteral("Tracks"), "cbTracks", false,
                           QStringLiteral("Keep road links whose form of way is Track (--tracks)"));
    cbSlope = AddCheckBox(switches, QStringLiteral("Slope && Elevation fields"), "cbSlope", true,
                          QStringLiteral("Add the slope and elevation fields (off: --no-slope)"));
    cbCycleFacility = AddCheckBox(switches, QStringLiteral("CycleFacility field"),
                                  "cbCycleFacility", false, CycleFacilityToolTip);
    cbHierarchy = AddCheckBox(switches, QStringLiteral("Hierarchy as part of attribute4 field"),
                              "cbHierarchy", true,
                              QStringLiteral("Add the Hierarchy field and the hierarchy bits of "
                                             "Attribute4 (off: --no-hierarchy)"));
    // The tooltip names the table the input folder holds (UpdateOptionStates).
    cbSpeedLimit =
        AddCheckBox(switches, QStringLiteral("Append speed limits"), "cbSpeedLimit", false, {});
    cbITN = AddCheckBox(switches, QStringLiteral("Output ITN style"), "cbITN", false,
                        QStringLiteral("Write the ITN-style field layout, which fixes the slope, "
                                       "hierarchy and restriction fields (--itn)"));
    cbITN->setVisible(false); // shown by the itn command (Ctrl+I)
    connect(cbITN, &QCheckBox::toggled, this, &MainWindow::UpdateOptionStates);
    switches->addStretch();
    options->addLayout(switches);

    // Average speeds and operational states.
    auto* filters = new QVBoxLayout;
    rgAverageSpeeds = new RadioGroup(QStringLiteral("Append average speeds"),
                                     Captions(AverageSpeedChoices()), central);
    rgAverageSpeeds->setObjectName(QStringLiteral("rgAverageSpeeds"));
    rgAverageSpeeds->SetItemIndex(0);
    SetItemToolTips(rgAverageSpeeds, AverageSpeedChoices(), "--average-speeds",
                    {"No average speed fields", "One field: the average of both directions",
                     "One field per direction"});
    filters->addWidget(rgAverageSpeeds);
    filters->addWidget(new QLabel(QStringLiteral("Operational State"), central));
    StateCheckListBox = new QListWidget(central);
    StateCheckListBox->setObjectName(QStringLiteral("StateCheckListBox"));
    StateCheckListBox->setToolTip(QStringLiteral(
        "Also keep road links of the ticked operational states; Open is always kept (--state)"));
    for (const std::string& state : OperationalStateItems())
    {
        auto* item = new QListWidgetItem(QString::fromStdString(state), StateCheckListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    StateCheckListBox->setMaximumHeight(StateCheckListBox->sizeHintForRow(0) * 5 +
                                        2 * StateCheckListBox->frameWidth() + 4);
    connect(StateCheckListBox, &QListWidget::itemChanged, this, &MainWindow::KeepOpenTicked);
    filters->addWidget(StateCheckListBox);
    filters->addStretch();
    options->addLayout(filters);
    outer->addLayout(options);

    // The database of the pgRouting format, shown when it is chosen.
    pgOptions = new QWidget(central);
    pgOptions->setObjectName(QStringLiteral("pgOptions"));
    auto* pgRow = new QHBoxLayout(pgOptions);
    pgRow->setContentsMargins(0, 0, 0, 0);
    pgRow->addWidget(new QLabel(QStringLiteral("PostgreSQL:"), pgOptions));
    pgConnectionLabel = new QLabel(QStringLiteral("< no server >"), pgOptions);
    pgConnectionLabel->setObjectName(QStringLiteral("pgConnectionLabel"));
    pgConnectionLabel->setToolTip(QStringLiteral("user@host:port/database of the server"));
    pgRow->addWidget(pgConnectionLabel);
    pgConnectionButton = new QPushButton(QStringLiteral("Connection..."), pgOptions);
    pgConnectionButton->setObjectName(QStringLiteral("pgConnectionButton"));
    pgConnectionButton->setToolTip(
        QStringLiteral("Host, port, database, user and password of the PostgreSQL server (--pg); "
                       "the password is kept only until the window closes"));
    connect(pgConnectionButton, &QPushButton::clicked, this, &MainWindow::EditPgConnection);
    pgRow->addWidget(pgConnectionButton);
    pgRow->addSpacing(12);
    pgRow->addWidget(new QLabel(QStringLiteral("Schema:"), pgOptions));
    pgSchemaEdit = new QLineEdit(QString::fromStdString(ConversionSettings{}.pgSchema), pgOptions);
    pgSchemaEdit->setObjectName(QStringLiteral("pgSchemaEdit"));
    pgSchemaEdit->setToolTip(QStringLiteral(
        "The schema that receives the tables highways, highways_vertices and turn_restrictions: "
        "lower-case letters, digits and underscores (--schema)"));
    connect(pgSchemaEdit, &QLineEdit::textChanged, this, &MainWindow::UpdateGoState);
    pgRow->addWidget(pgSchemaEdit);
    cbPgOverwrite = new QCheckBox(QStringLiteral("Overwrite"), pgOptions);
    cbPgOverwrite->setObjectName(QStringLiteral("cbPgOverwrite"));
    cbPgOverwrite->setToolTip(QStringLiteral(
        "Replace the tables of an earlier run when the schema exists (--overwrite)"));
    pgRow->addWidget(cbPgOverwrite);
    pgRow->addStretch();
    pgOptions->setVisible(false);
    outer->addWidget(pgOptions);

    // "Go" and the log.
    goButton = new QPushButton(QStringLiteral("Go"), central);
    goButton->setObjectName(QStringLiteral("goButton"));
    QFont bold = goButton->font();
    bold.setBold(true);
    goButton->setFont(bold);
    goButton->setMinimumWidth(100);
    connect(goButton, &QPushButton::clicked, this, &MainWindow::Go);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), central);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setToolTip(QStringLiteral("Stop the run; the output folder is left as it was"));
    cancelButton->setEnabled(false);
    connect(cancelButton, &QPushButton::clicked, this, &MainWindow::Cancel);
    cbReport = new QCheckBox(QStringLiteral("Write a report"), central);
    cbReport->setObjectName(QStringLiteral("cbReport"));
    cbReport->setToolTip(
        QStringLiteral("Write report.html beside the layer: what the run read, wrote and dropped, "
                       "with a map (--report)"));
    cbReport->setChecked(true);
    // "Write a report", "Go" and "Cancel" close the third column, at its foot: a row of their own
    // would take room from the map.
    auto* goRow = new QHBoxLayout;
    goRow->addWidget(goButton);
    goRow->addWidget(cancelButton);
    goRow->addStretch();
    filters->addWidget(cbReport);
    filters->addLayout(goRow);

    // The log and the map of the last run, one tab each.
    resultTabs = new QTabWidget(central);
    resultTabs->setObjectName(QStringLiteral("resultTabs"));
    logView = new QPlainTextEdit(resultTabs);
    logView->setObjectName(QStringLiteral("logView"));
    logView->setReadOnly(true);
    logView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logView->setLineWrapMode(QPlainTextEdit::NoWrap);
    mapView = new MapView(resultTabs);
    mapView->setObjectName(QStringLiteral("mapView"));
    resultTabs->addTab(logView, QStringLiteral("Log"));
    resultTabs->addTab(mapView, QStringLiteral("Map"));
    outer->addWidget(resultTabs, 1);

    // How the last run ended, and its report.
    summaryLabel = new QLabel(central);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long summary is cut at the window's edge rather than widening it; the log holds it whole.
    summaryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    summaryLabel->setMinimumHeight(2 * summaryLabel->fontMetrics().lineSpacing() + 2);
    reportLink = new QLabel(QStringLiteral("<a href=\"report\">Open the report</a>"), central);
    reportLink->setObjectName(QStringLiteral("reportLink"));
    reportLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    reportLink->setVisible(false);
    connect(reportLink, &QLabel::linkActivated, this, [this] { OpenReport(); });
    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(summaryLabel, 1);
    resultRow->addWidget(reportLink, 0, Qt::AlignTop);
    outer->addLayout(resultRow);

    runStatus = new QLabel(this);
    runStatus->setObjectName(QStringLiteral("runStatus"));
    runProgress = new QProgressBar(this);
    runProgress->setObjectName(QStringLiteral("runProgress"));
    runProgress->setMaximumWidth(160);
    runProgress->setVisible(false);
    statusBar()->addWidget(runStatus, 1);
    statusBar()->addPermanentWidget(runProgress);

    setCentralWidget(central);
    UpdateOptionStates();
    UpdateGoState();
}

void MainWindow::SetOpeningSize()
{
    // The layout asks for the map's own size hint; a small screen gets what it has (the legend
    // then flows into columns).
    QSize wanted = sizeHint().expandedTo(QSize(780, 720));
    if (const QScreen* shown = screen())
        wanted = wanted.boundedTo(shown->availableGeometry().size() - QSize(0, 40));
    resize(wanted);
}

void MainWindow::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exitAction = file->addAction(QStringLiteral("Exit"));
    exitAction->setObjectName(QStringLiteral("exitAction"));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* helpAction = help->addAction(QStringLiteral("Help"));
    helpAction->setObjectName(QStringLiteral("helpAction"));
    helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    connect(helpAction, &QAction::triggered, this, &MainWindow::OpenHelp);
    QAction* updateAction = help->addAction(QStringLiteral("Check website for updates"));
    updateAction->setObjectName(QStringLiteral("updateAction"));
    connect(updateAction, &QAction::triggered, this, [this] { CheckForUpdates(true); });
    QAction* aboutAction = help->addAction(QStringLiteral("About"));
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    connect(aboutAction, &QAction::triggered, this, &MainWindow::ShowAbout);

    // The hidden command: not in any menu, reachable by its shortcut only.
    auto* itnAction = new QAction(QStringLiteral("itn"), this);
    itnAction->setObjectName(QStringLiteral("itnAction"));
    itnAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    itnAction->setShortcutContext(Qt::WindowShortcut);
    connect(itnAction, &QAction::triggered, this, &MainWindow::ShowItnOption);
    addAction(itnAction);
}

void MainWindow::LoadSettings()
{
    StateCheckListBox->item(OpenStateRow)->setCheckState(Qt::Checked);
    TStoredSettings stored;
    try
    {
        EnsureSettingsFolder(FSettingsFolder);
        stored = ReadSettingsFile(FSettingsFolder / SettingsFileName);
    }
    catch (const std::exception& error)
    {
        FDialogs->ShowError(QString::fromUtf8(error.what()));
    }
    rgOutputFormat->SetItemIndex(ClampItemIndex(stored.outputFormat, rgOutputFormat->ItemCount()));
    // A remembered folder that is gone is not offered again.
    if (!stored.inputFolder.empty() &&
        QFileInfo(QString::fromStdString(stored.inputFolder)).isDir())
    {
        FInputFolder = WithTrailingSeparator(QString::fromStdString(stored.inputFolder));
        inputFolderLabel->setText(FInputFolder);
        DetectInputProduct();
    }
    if (!stored.outputFolder.empty() &&
        QFileInfo(QString::fromStdString(stored.outputFolder)).isDir())
    {
        FOutputFolder = WithTrailingSeparator(QString::fromStdString(stored.outputFolder));
        outputFolderLabel->setText(FOutputFolder);
    }
    rgRestrictionFormat->SetItemIndex(
        ClampItemIndex(stored.restrictionFormat, rgRestrictionFormat->ItemCount()));
    // A character set is always chosen: an index out of range gives the default.
    rgCharset->SetItemIndex(stored.outputCharset >= 0 &&
                                    stored.outputCharset < rgCharset->ItemCount()
                                ? stored.outputCharset
                                : 0);
    cbReport->setChecked(stored.writeReport);
    if (!stored.pgDatabase.empty())
    {
        FPgConnection.Host = stored.pgHost;
        FPgConnection.Database = stored.pgDatabase;
        FPgConnection.User = stored.pgUser;
        bool portRead = false;
        const uint port = QString::fromStdString(stored.pgPort).toUInt(&portRead);
        FPgConnection.Port = portRead && port <= 65535 ? std::uint16_t(port) : std::uint16_t(0);
        FPgConnectionSet = true;
        pgConnectionLabel->setText(QString::fromStdString(PgConnectionCaption(FPgConnection)));
    }
    if (!stored.pgSchema.empty())
        pgSchemaEdit->setText(QString::fromStdString(stored.pgSchema));
    UpdateGoState();
}

void MainWindow::SaveSettings()
{
    try
    {
        TStoredSettings stored;
        stored.outputFormat = rgOutputFormat->ItemIndex();
        stored.restrictionFormat = rgRestrictionFormat->ItemIndex();
        stored.outputCharset = rgCharset->ItemIndex();
        stored.inputFolder = FInputFolder.toStdString();
        stored.outputFolder = FOutputFolder.toStdString();
        stored.writeReport = cbReport->isChecked();
        // The server, never its password.
        if (FPgConnectionSet)
        {
            stored.pgHost = FPgConnection.Host;
            stored.pgPort =
                FPgConnection.Port == 0 ? std::string() : std::to_string(FPgConnection.Port);
            stored.pgDatabase = FPgConnection.Database;
            stored.pgUser = FPgConnection.User;
            stored.pgSchema = pgSchemaEdit->text().toStdString();
        }
        WriteSettingsFile(FSettingsFolder / SettingsFileName, stored);
    }
    catch (const std::exception& error)
    {
        FDialogs->ShowError(QString::fromUtf8(error.what()));
    }
}

ConversionSettings MainWindow::CollectSettings() const
{
    ConversionSettings settings;
    settings.inputFolder = FInputFolder.toStdString();
    settings.outputFolder = FOutputFolder.toStdString();
    // The buttons follow the formats' order; none ticked is refused by the run.
    settings.outputFormat = static_cast<TLayerFormat>(rgOutputFormat->ItemIndex());
    // None ticked writes whole numbers, the default.
    settings.restrictionFormat =
        FromItemIndex(rgRestrictionFormat->ItemIndex(), RestrictionFormats(),
                      &TRestrictionFormatInfo::Format)
            .value_or(TRestrictionFormat::Byte);
    settings.outputCharset = static_cast<TOutputCharset>(rgCharset->ItemIndex());
    // A single product is left for the run to find, as the folder may change meanwhile.
    if (FFolderProducts.size() > 1)
        settings.product = ShownProduct();
    settings.changeFolders = cbCOU->isChecked();
    settings.paths = cbPaths->isChecked();
    // An option the folder cannot fill is off, whatever its box kept.
    settings.turns = cbTurns->isChecked() && FUnfillable.Turns.empty();
    settings.ferries = cbFerries->isChecked();
    settings.splitLoops = cbSplitLoops->isChecked();
    settings.tracks = cbTracks->isChecked();
    settings.slope = cbSlope->isChecked();
    settings.cycleFacility = cbCycleFacility->isChecked() && FUnfillable.CycleFacility.empty();
    settings.hierarchy = cbHierarchy->isChecked();
    settings.speedLimits = cbSpeedLimit->isChecked() && FUnfillable.SpeedLimits.empty();
    settings.averageSpeeds = FUnfillable.AverageSpeeds.empty()
                                 ? FromItemIndex(rgAverageSpeeds->ItemIndex(),
                                                 AverageSpeedChoices(), &TAverageSpeedsInfo::Choice)
                                       .value_or(TAverageSpeeds::Skip)
                                 : TAverageSpeeds::Skip;
    settings.itnStyle = cbITN->isChecked();
    std::vector<std::string> states;
    for (int row = 0; row < StateCheckListBox->count(); ++row)
        if (StateCheckListBox->item(row)->checkState() == Qt::Checked)
            states.push_back(StateCheckListBox->item(row)->text().toStdString());
    settings.operationalStates = SortedStates(std::move(states));
    settings.report = cbReport->isChecked();
    settings.sketch = true; // the map view draws it
    if (PgRoutingChosen())
    {
        settings.pgConnInfo = PgConnInfo(FPgConnection);
        settings.pgSchema = pgSchemaEdit->text().toStdString();
        settings.pgOverwrite = cbPgOverwrite->isChecked();
    }
    return settings;
}

void MainWindow::Go()
{
    // One run at a time, and none that lacks a folder, a format or its server: the button is
    // disabled then, its tooltip saying what is missing.
    if (FRunning || !MissingForGo().isEmpty())
        return;
    if (FRunThread.joinable())
        FRunThread.join();

    FRunning = true;
    UpdateGoState();
    cancelButton->setEnabled(true);
    runProgress->setRange(0, 0);
    runProgress->setVisible(true);
    runStatus->setText(QStringLiteral("Converting..."));
    // The last run's map and report give way to the new run's log.
    mapView->SetSketch(nullptr);
    summaryLabel->clear();
    summaryLabel->setToolTip({});
    reportLink->setVisible(false);
    FReportFile.clear();
    resultTabs->setCurrentWidget(logView);
    FCancel = std::make_shared<TCancelToken>();

    // The run gets its own copy of the settings: the controls stay usable and change only the
    // window, never the run in progress.
    FRunThread = std::thread(
        [this, Settings = CollectSettings(), Run = FRun, Cancel = FCancel]
        {
            WindowLogSink sink(this);
            WindowProgressSink progress(this);
            QString error;
            TConversionSummary summary;
            bool cancelled = false;
            const bool turns = Settings.turns;
            try
            {
                summary = Run(Settings, sink, &progress, Cancel.get());
            }
            catch (const ERunCancelled&)
            {
                cancelled = true;
            }
            catch (const std::exception& failure)
            {
                error = QString::fromUtf8(failure.what());
            }
            catch (...)
            {
                error = QStringLiteral("The conversion failed for an unknown reason.");
            }
            // The map's grid takes a while for a national network: made here, off the window's
            // thread.
            std::shared_ptr<const TSketchGrid> grid;
            try
            {
                if (summary.Sketch)
                    grid = std::make_shared<const TSketchGrid>(*summary.Sketch);
            }
            catch (const std::bad_alloc&)
            {
                summary.Sketch.reset(); // no memory left for the map; the run itself succeeded
            }
            // Queued after every log line of the run, so the log is complete when this is shown.
            QMetaObject::invokeMethod(
                this,
                [this, error, summary, turns, cancelled, grid]
                { OnRunFinished(error, summary, turns, cancelled, grid); },
                Qt::QueuedConnection);
        });
}

void MainWindow::Cancel()
{
    if (!FRunning || !FCancel)
        return;
    FCancel->Cancel();
    cancelButton->setEnabled(false);
    runStatus->setText(QStringLiteral("Cancelling..."));
}

void MainWindow::OpenReport()
{
    if (FReportFile.isEmpty())
        return;
    if (!FDialogs->OpenExternal(QUrl::fromLocalFile(FReportFile)))
        FDialogs->ShowMessage(
            QStringLiteral("No web browser could be started to show the report. It is here:\n") +
            QDir::toNativeSeparators(FReportFile));
}

void MainWindow::ShowProgress(const QString& Stage, int FileIndex, int FileCount, int Permille,
                              double SecondsLeft)
{
    // After a cancel the status keeps "Cancelling..." until the run has stopped.
    if (!FRunning || !cancelButton->isEnabled())
        return;
    QString text = Stage + QStringLiteral(": file ") + QString::number(FileIndex) +
                   QStringLiteral(" of ") + QString::number(FileCount);
    if (SecondsLeft >= 0)
        text += QStringLiteral(", ") + QString::fromStdString(TimeLeftText(SecondsLeft));
    runStatus->setText(text);
    if (Permille < 0)
    {
        runProgress->setRange(0, 0);
        return;
    }
    runProgress->setRange(0, 1000);
    runProgress->setValue(Permille);
}

void MainWindow::OnRunFinished(const QString& Error, const TConversionSummary& Summary, bool Turns,
                               bool Cancelled, std::shared_ptr<const TSketchGrid> Grid)
{
    if (FRunThread.joinable())
        FRunThread.join();
    FRunning = false;
    FCancel.reset();
    UpdateGoState();
    cancelButton->setEnabled(false);
    runProgress->setVisible(false);
    runStatus->clear();
    if (Cancelled)
    {
        // Asked for, so no error: one calm line in the log and the status bar.
        const QString line = QStringLiteral("Cancelled: the output folder was left as it was");
        AppendLogLine(line);
        summaryLabel->setText(line);
        runStatus->setText(QStringLiteral("Cancelled"));
        emit RunFinished();
        return;
    }
    // The log keeps how each run ended, as the command line's standard error does; the message
    // boxes and the status bar show it only until the next run.
    if (Error.isEmpty())
    {
        const std::string written = WrittenFormatMessage(Summary);
        AppendLogLine(QStringLiteral("Done: ") + QString::fromStdString(written));
        AppendLogLine(QString::fromStdString(SummaryLine(Summary, Turns)));
        QString status = QStringLiteral("Done: ") + QString::fromStdString(written);
        if (Summary.Warnings > 0)
            status += QStringLiteral(", %1 warning%2 (see the log)")
                          .arg(Summary.Warnings)
                          .arg(Summary.Warnings == 1 ? QString() : QStringLiteral("s"));
        runStatus->setText(status);
        // The same two lines below the log and the map, so that they stay in view.
        summaryLabel->setText(QStringLiteral("Done: ") + QString::fromStdString(written) +
                              QLatin1Char('\n') +
                              QString::fromStdString(SummaryLine(Summary, Turns)));
        summaryLabel->setToolTip(summaryLabel->text());
        FReportFile = QString::fromStdString(Summary.ReportFile);
        reportLink->setVisible(!FReportFile.isEmpty());
        reportLink->setToolTip(QDir::toNativeSeparators(FReportFile));
        mapView->SetSketch(Summary.Sketch, std::move(Grid));
        if (Summary.Sketch && !Summary.Sketch->Empty())
            resultTabs->setCurrentWidget(mapView);
    }
    else
        summaryLabel->setText(QStringLiteral("Failed: ") + Error);
    if (Summary.LayerFull)
    {
        AppendLogLine(QString::fromUtf8(LayerFullLine1.data(), LayerFullLine1.size()));
        AppendLogLine(QString::fromUtf8(LayerFullLine2.data(), LayerFullLine2.size()));
    }
    if (!Error.isEmpty())
        AppendLogLine(QStringLiteral("Failed: ") + Error);
    if (Summary.LayerFull)
        FDialogs->ShowMessage(QString::fromUtf8(LayerFullLine1.data(), LayerFullLine1.size()) +
                              QLatin1Char('\n') +
                              QString::fromUtf8(LayerFullLine2.data(), LayerFullLine2.size()));
    if (!Error.isEmpty())
        FDialogs->ShowError(Error);
    emit RunFinished();
}

void MainWindow::AppendLogLine(const QString& Line)
{
    logView->appendPlainText(Line);
}

void MainWindow::SelectInputFolder()
{
    const QString chosen =
        FDialogs->ChooseFolder(QStringLiteral("Select folder for input"), FInputFolder);
    if (chosen.isEmpty())
        return;
    FInputFolder = WithTrailingSeparator(chosen);
    inputFolderLabel->setText(FInputFolder);
    DetectInputProduct();
    // The output folder stays what the user chose: a run never writes into the delivery folder
    // unless asked to.
    UpdateGoState();
}

void MainWindow::SelectOutputFolder()
{
    const QString chosen =
        FDialogs->ChooseFolder(QStringLiteral("Select folder for output"), FOutputFolder);
    if (chosen.isEmpty())
        return;
    FOutputFolder = WithTrailingSeparator(chosen);
    outputFolderLabel->setText(FOutputFolder);
    UpdateGoState();
}

void MainWindow::EditPgConnection()
{
    TPgConnection edited = FPgConnection;
    if (!FDialogs->EditPgConnection(edited))
        return;
    FPgConnection = std::move(edited);
    FPgConnectionSet = true;
    pgConnectionLabel->setText(QString::fromStdString(PgConnectionCaption(FPgConnection)));
    UpdateGoState();
}

bool MainWindow::PgRoutingChosen() const
{
    const int index = rgOutputFormat->ItemIndex();
    return index >= 0 && static_cast<std::size_t>(index) < LayerFormats().size() &&
           LayerFormats()[static_cast<std::size_t>(index)].DatabaseOutput;
}

QString MainWindow::MissingForGo() const
{
    if (FRunning)
        return QStringLiteral("A run is going on");
    if (FInputFolder.isEmpty())
        return QStringLiteral("Choose the input folder first");
    if (FOutputFolder.isEmpty())
        return QStringLiteral("Choose the output folder first");
    if (rgOutputFormat->ItemIndex() < 0)
        return QStringLiteral("Choose an output format first");
    if (PgRoutingChosen())
    {
        if (!FPgConnectionSet)
            return QStringLiteral("Name the PostgreSQL server first (Connection...)");
        try
        {
            CheckPgSchemaName(pgSchemaEdit->text().toStdString());
        }
        catch (const std::exception& error)
        {
            return QString::fromUtf8(error.what());
        }
    }
    return {};
}

void MainWindow::UpdateGoState()
{
    pgOptions->setVisible(PgRoutingChosen());
    const QString missing = MissingForGo();
    goButton->setEnabled(missing.isEmpty());
    goButton->setToolTip(missing.isEmpty()
                             ? QStringLiteral("Convert the input folder into the output folder")
                             : missing);
}

void MainWindow::KeepOpenTicked(QListWidgetItem* Item)
{
    if (StateCheckListBox->row(Item) == OpenStateRow && Item->checkState() != Qt::Checked)
        Item->setCheckState(Qt::Checked);
}

void MainWindow::DetectInputProduct()
{
    FFolderProducts = ProductsInFolder(FInputFolder.toStdString());
    const bool both = FFolderProducts.size() > 1;
    if (FFolderProducts.empty())
        inputProductLabel->setText(QStringLiteral("no product files found"));
    else if (!both)
    {
        const std::string_view caption = InputProductInfo(FFolderProducts.front()).Caption;
        inputProductLabel->setText(QString::fromUtf8(caption.data(), qsizetype(caption.size())));
    }
    inputProductLabel->setVisible(!both);
    productChoice->setVisible(both);
    // The choice stays as it was when another folder holding both is chosen.
    FUnfillable = UnfillableOptions(FInputFolder.toStdString(), ShownProduct());
    UpdateOptionStates();
}

TInputProduct MainWindow::ShownProduct() const
{
    if (FFolderProducts.size() > 1)
        return static_cast<TInputProduct>(productChoice->currentData().toInt());
    return FFolderProducts.empty() ? TInputProduct::Detect : FFolderProducts.front();
}

void MainWindow::UpdateOptionStates()
{
    // The ITN-style layout has fixed fields; these choices keep their values while disabled.
    const bool itn = cbITN->isChecked();
    for (QWidget* dependent :
         std::initializer_list<QWidget*>{cbSlope, cbHierarchy, rgRestrictionFormat})
        dependent->setEnabled(!itn);
    // What the folder cannot fill is greyed with the reason; the boxes keep their ticks, which
    // count again once a folder can fill them.
    // The tooltip says why an option is greyed, then what it does.
    const auto fill =
        [](QWidget* Option, const std::string& Why, bool Enabled, const QString& ToolTip)
    {
        Option->setEnabled(Enabled && Why.empty());
        Option->setToolTip(WithReason(Why, ToolTip));
    };
    fill(cbCycleFacility, FUnfillable.CycleFacility, !itn, CycleFacilityToolTip);
    fill(cbTurns, FUnfillable.Turns, true, TurnsToolTip);
    // The speed options name the table they read: the one the folder holds, else every kind of
    // table they can read.
    const auto source = [](const std::string& Found, const char* Kinds)
    { return Found.empty() ? QString::fromUtf8(Kinds) : QString::fromStdString(Found); };
    fill(cbSpeedLimit, FUnfillable.SpeedLimits, true,
         QStringLiteral("Add the field SpeedLimit (mph) from ") +
             source(FUnfillable.SpeedLimitsSource,
                    "Highways_SpeedLimits_GB.csv, a speed-limit shapefile (fields Os_link_id and "
                    "Speed) or the NGD table trn_rami_averageandindicativespeed") +
             QStringLiteral(" (--speed-limits)"));
    fill(rgAverageSpeeds, FUnfillable.AverageSpeeds, true,
         QStringLiteral("Add average speed fields (mph) from ") +
             source(FUnfillable.AverageSpeedsSource,
                    "Highways_AverageSpeed_GB.csv or the NGD table "
                    "trn_rami_averageandindicativespeed") +
             QStringLiteral(" (--average-speeds)"));
}

void MainWindow::ShowItnOption()
{
    cbITN->setVisible(true);
}

void MainWindow::OpenHelp()
{
    // Without a browser (or a desktop to start one) the user can still open the file by hand.
    const QString manual = ManualPath();
    if (!FDialogs->OpenExternal(QUrl::fromLocalFile(manual)))
        FDialogs->ShowMessage(
            QStringLiteral(
                "No web browser could be started to show the user manual. It is here:\n") +
            QDir::toNativeSeparators(manual));
}

void MainWindow::ShowAbout()
{
    const std::string_view version = ProgramVersion();
    FDialogs->ShowMessage(QStringLiteral("This is version ") +
                          QString::fromUtf8(version.data(), qsizetype(version.size())));
}

void MainWindow::CheckForUpdates(bool Verbose)
{
    // The request runs off the window's thread; the result is reported on it.
    FUpdateThreads.emplace_back(
        [this, Verbose]
        {
            const std::string_view version = ProgramVersion();
            const TVersionCheckResult result =
                CompareVersion(FetchVersionText(ProgramIdentifier, 10, &FClosing), version);
            QMetaObject::invokeMethod(
                this, [this, result, Verbose] { ReportUpdateCheck(result, Verbose); },
                Qt::QueuedConnection);
        });
}

void MainWindow::ReportUpdateCheck(int Result, bool Verbose)
{
    switch (Result)
    {
    case vcNoUpdate:
        if (Verbose)
            FDialogs->ShowMessage(QStringLiteral("No updates available"));
        break;
    case vcUpdateAvailable:
        FDialogs->ShowMessage(QStringLiteral("Update is available"));
        if (FDialogs->AskYesNo(QStringLiteral("Go to website to download?")))
            FDialogs->OpenExternal(QUrl(QString::fromStdString(DownloadPageUrl())));
        break;
    default:
        if (Verbose)
            FDialogs->ShowMessage(QStringLiteral("Could not determine availability of updates"));
        break;
    }
    emit UpdateCheckFinished();
}

void MainWindow::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    if (FQuietCheckPending)
    {
        FQuietCheckPending = false;
        CheckForUpdates(false);
    }
}

void MainWindow::closeEvent(QCloseEvent* Event)
{
    if (FRunning)
    {
        // The run stops at its next feature and leaves the output folder as it was; the window
        // waits for that, then takes the run's last log lines and its end.
        Cancel();
        if (FRunThread.joinable())
            FRunThread.join();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    SaveSettings();
    Event->accept();
}
} // namespace hexmoor
