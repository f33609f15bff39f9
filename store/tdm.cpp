/*
 * Opens the program's SQLite store, checks and repairs its tables, brings their layout up to date
 * and then opens every table component the rest of the program works through. The constructor
 * builds the datasets, queries and data sources and hangs refresh hooks on their posts and
 * deletes. dmCreate then runs its numbered start steps in order, offering the backup of the last
 * clean close when the store is damaged, and sets Inicializado only when every step succeeded; the
 * destructor closes cleanly only then. ChequearTabla reports damage to dmCreate through
 * almacenDaniado_ and detalleDanio_, and settings and enciphered secrets live as rows of the amb
 * table.
 */
#include "store/tdm.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/espera.h"
#include "common/formatos.h"
#include "store/ajustes.h"
#include "store/cuenta_pedidos.h"
#include "store/disco.h"
#include "store/secuencias.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QScopedValueRollback>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include <sys/stat.h>

namespace kez {

namespace {

// An error raised inside a creation step; it never leaves the data module.
struct ErrorPaso {
    // The text shown to the operator; ChequearTablas keeps it in detalleDanio_ instead when the
    // store is damaged.
    QString texto;
};

// The connection name every Dataset and Consulta of the module is given.
const QString kConexion = QString::fromLatin1(Almacen::kConexion);

QString contacto() { return QString::fromUtf8(kContactoSoporte); }

// Matches tables and views, ignoring letter case; a query that fails reads as a missing table.
bool existeTabla(const QSqlDatabase& db, const QString& nombre)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') "
                             "AND name = ? COLLATE NOCASE"));
    q.addBindValue(nombre);
    return q.exec() && q.next();
}

// The names of the store's indexes, in upper case.
QSet<QString> indicesDelAlmacen(const QSqlDatabase& db)
{
    // Upper case so completarIndices can compare with its definitions' names whatever case the
    // store used; a failed query gives an empty set.
    QSet<QString> r;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")))
        while (q.next())
            r.insert(q.value(0).toString().toUpper());
    return r;
}

}  // namespace

Tdm::Tdm(const QString& carpetaPrograma, QObject* parent)
    : QObject(parent), carpeta_(carpetaPrograma), secretos_(carpetaPrograma)
{
    // Components are built before the rules are connected, which work on them.
    setObjectName(QStringLiteral("dm"));
    crearComponentes();
    conectarReglas();
    // One minute until dmCreate reads frec_recep; the timer is only started by dmCreate.
    timerRecepcion.setInterval(60000);
    connect(&timerRecepcion, &QTimer::timeout, this, &Tdm::ticRecepcion);
}

Tdm::~Tdm()
{
    // dmDestroy: the transport empties the mail program's deleted items.
    if (correo)
        correo->VaciarEliminados();
    // The transport goes before the store closes.
    correo.reset();
    // Only a start that went through every step closes cleanly (checkpoint,
    // backup, note); any other leaves the store exactly as it found it.
    if (almacen_.abierto())
        cerrarAlmacen(Inicializado);
}

void Tdm::crearComponentes()
{
    const auto& defs = definicionesTablas();
    auto crear = [&](const char* nombre) {
        // Each dataset is built from its table definition under the shared connection, and tablas_
        // keeps them in creation order, which Reindexar and ChequearTablas follow.
        auto* d = new Dataset(*definicionTabla(QString::fromLatin1(nombre)), kConexion, this);
        tablas_.append(d);
        return d;
    };
    // Component order.
    sec = crear("sec");
    org = crear("org");
    prov = crear("prov");
    ped = crear("ped");
    nac = crear("nac");
    tdoc = crear("tdoc");
    sexo = crear("sexo");
    prior = crear("prior");
    pedp = crear("pedp");
    sup = crear("sup");
    Est = crear("Est");
    expp = crear("expp");
    res = crear("res");
    usu = crear("usu");
    estcent = crear("estcent");
    tdel = crear("tdel");
    tram = crear("tram");
    amb = crear("amb");
    carped = crear("carped");
    url = crear("url");
    // Checks only that the count of components equals the count of definitions, not their names.
    Q_ASSERT(tablas_.size() == defs.size());

    // sup is linked to ped as its master, C_PED on both sides.
    sup->setMaestro(ped, QStringLiteral("C_PED"), QStringLiteral("C_PED"));
    // The computed c_pedido is "W" followed by N_EXPE: an N_EXPE of "1234" gives "W1234".
    pedp->alCalcular = [](Dataset& d) {
        d.setValor(QStringLiteral("c_pedido"), QStringLiteral("W") + d.texto(QStringLiteral("N_EXPE")));
    };
    // Every post or delete of these tables refreshes that dataset through FlushBuffers.
    for (Dataset* d : {ped, pedp, org, sup, usu, url, prov, nac, tdoc, sexo, prior}) {
        d->despuesPost = [this](Dataset& ds) { FlushBuffers(&ds); };
        d->despuesBorrar = [this](Dataset& ds) { FlushBuffers(&ds); };
    }
    // A request's files follow its row once the row has committed.
    for (Dataset* d : {ped, pedp}) {
        // This loop must follow the one above: it replaces the hooks of ped and pedp so their
        // pending files are applied before the refresh.
        d->despuesPost = [this](Dataset& ds) {
            AplicarArchivosPendientes();
            FlushBuffers(&ds);
        };
        // The delete hook is the same function as the post hook.
        d->despuesBorrar = d->despuesPost;
    }
    // Secrets and password hashes are never cut to fit.
    amb->setSinCorte(QStringLiteral("x_amb"), true);
    usu->setSinCorte(QStringLiteral("C_CLAVE"), true);

    // An inner join: a request whose c_org has no row in org does not appear in either list.
    const QString selectCped = QStringLiteral(
        "SELECT ped.c_ped , ped.f_ped , ped.n_expe, ped.x_ape1, ped.x_nom1, ped.f_con, org.x_org "
        "FROM \"ped\" ped , \"org\" org WHERE ( ped.c_org = org.c_org )");
    // Each column gives the field, its heading, a width in characters and an alignment; both
    // request lists show the same columns.
    const QList<Consulta::Columna> columnasCped = {
        {QStringLiteral("C_PED"), QStringLiteral("Código"), 8, Qt::AlignHCenter},
        {QStringLiteral("F_PED"), QStringLiteral("Fech.Ped."), 10, Qt::AlignHCenter},
        {QStringLiteral("N_EXPE"), QStringLiteral("Exp. Nro."), 8, Qt::AlignHCenter},
        {QStringLiteral("X_APE1"), QStringLiteral("Apellido"), 15, Qt::AlignLeft},
        {QStringLiteral("X_NOM1"), QStringLiteral("Nombre"), 15, Qt::AlignLeft},
        {QStringLiteral("f_con"), QStringLiteral("Fech.Con."), 10, Qt::AlignHCenter},
        {QStringLiteral("X_ORG"), QStringLiteral("Organismo"), 55, Qt::AlignLeft},
    };
    // Read from either end along the number's index (a term more would
    // have the whole list sorted first).
    const QString orden = QStringLiteral(" ORDER BY ped.c_ped");
    const QString ordenInverso = QStringLiteral(" ORDER BY ped.c_ped DESC");
    // Starts with "and" because it extends the WHERE of selectCped; the two named values are bound
    // by whoever runs Cped.
    const QString filtroCped =
        QStringLiteral(" and (ped.m_enviado = :m_enviado) and (ped.m_contesta = :m_contesta)");
    Cped = new Consulta(QStringLiteral("Cped"), kConexion, this);
    // Each list gets its forward and its reverse statement and the count statement of
    // CuentaPedidos that matches its rows: Cped counts by the two marks, CpedT counts every
    // request.
    Cped->setSql(selectCped + filtroCped + orden, selectCped + filtroCped + ordenInverso);
    Cped->setColumnas(columnasCped);
    Cped->setSqlCuenta(CuentaPedidos::sqlPorMarcas());
    CpedT = new Consulta(QStringLiteral("CpedT"), kConexion, this);
    CpedT->setSql(selectCped + orden, selectCped + ordenInverso);
    CpedT->setColumnas(columnasCped);
    CpedT->setSqlCuenta(CuentaPedidos::sqlTodos());
    // These two queries get no statement here.
    qConsulta = new Consulta(QStringLiteral("qConsulta"), kConexion, this);
    qSup = new Consulta(QStringLiteral("qSup"), kConexion, this);

    // The flag passed along is the source's automatic editing; sources built with no dataset
    // (dsCped, dsqConsulta, dsqSup) get none here.
    auto fuente = [this](Dataset* d, bool autoEdicion, const char* nombre) {
        auto* f = new FuenteDatos(d, autoEdicion, this);
        f->setObjectName(QString::fromLatin1(nombre));
        return f;
    };
    dsOrg = fuente(org, false, "dsOrg");
    dsPed = fuente(ped, false, "dsPed");
    DsPedp = fuente(pedp, false, "DsPedp");
    dsCped = fuente(nullptr, false, "dsCped");
    dsProv = fuente(prov, true, "dsProv");
    dsNac = fuente(nac, true, "dsNac");
    dsTdoc = fuente(tdoc, true, "dsTdoc");
    dsSexo = fuente(sexo, true, "dsSexo");
    dsprior = fuente(prior, true, "dsprior");
    DsSup = fuente(sup, true, "DsSup");
    DsEst = fuente(Est, true, "DsEst");
    dsExpp = fuente(expp, true, "dsExpp");
    dsTdel = fuente(tdel, true, "dsTdel");
    dsCarped = fuente(carped, true, "dsCarped");
    dsUrl = fuente(url, true, "dsUrl");
    dsUsu = fuente(usu, true, "dsUsu");
    dstram = fuente(tram, true, "dstram");
    dsqConsulta = fuente(nullptr, true, "dsqConsulta");
    dsqSup = fuente(nullptr, true, "dsqSup");
}

Dataset* Tdm::tabla(const QString& componente) const
{
    // A linear search by name, ignoring case; nullptr when no component has that name.
    for (Dataset* d : tablas_)
        if (d->nombre().compare(componente, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

// ---------------------------------------------------------------- creation

bool Tdm::dmCreate()
{
    // The steps run in their numbered order; any step that fails shows its message and returns
    // false, most of them ending the application as well.
    Dialogos& dlg = Dialogos::actual();
    // 1.
    CorreoLibre = true;
    // Always ends in a slash, so file names are appended to it directly.
    DirEjecutable = QDir(carpeta_).absolutePath() + u'/';
    // Runs at the one-minute default until step 12 sets the configured interval or stops it.
    timerRecepcion.start();
    // What the program writes holds citizens' data (cards, prints,
    // documents, answers, the log, the rescued copies): its files and
    // folders are the owner's alone, like the store. Those an earlier
    // release left open are closed too.
    ::umask(S_IRWXG | S_IRWXO);
    for (const char* n : {"KezRegLog.log", "recuperados", "huerfanos"}) {
        const QByteArray ruta = QFile::encodeName(DirEjecutable + QLatin1String(n));
        struct stat st {};
        // lstat leaves a symbolic link alone; only entries with a group or other bit are changed,
        // keeping the special bits and the owner's: 0644 becomes 0600 and 0755 becomes 0700.
        if (::lstat(ruta.constData(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 077) != 0)
            ::chmod(ruta.constData(), st.st_mode & 07700);
    }

    QString error;
    // Any failure other than damage ends the start here; a disk cause has a lead-in and the note
    // that the file was not changed.
    Almacen::Apertura apertura = almacen_.abrir(carpeta_, &error);
    if (apertura == Almacen::Apertura::Fallo && almacen_.causaFallo() != Almacen::Causa::Danio) {
        // A full disk, a missing permission, a read-only folder or a new
        // folder without its installation: said as it is, nothing touched.
        dlg.mensaje(almacen_.causaFallo() == Almacen::Causa::Disco
                        ? QStringLiteral("No se puede iniciar el programa: ") + error
                              + QStringLiteral("\rEl archivo de datos no se modificó.")
                        : error,
                    Dialogos::Tipo::Error);
        dlg.terminarAplicacion();
        return false;
    }
    // Damage: the backup is offered, then the store is opened again. recuperarCopia clears error
    // once it has asked, so the message here appears only when no readable backup existed or the
    // reopening failed.
    if (apertura == Almacen::Apertura::Fallo) {
        // The backup of the last clean close is offered here, restored
        // properly, never left to a copy by hand.
        if (!recuperarCopia(error) || almacen_.abrir(carpeta_, &error) == Almacen::Apertura::Fallo) {
            if (!error.isEmpty())
                dlg.mensaje(mensajeAlmacenDaniado(error), Dialogos::Tipo::Error);
            dlg.terminarAplicacion();
            return false;
        }
    }

    // 2.
    borrarArchivo(DirEjecutable + QStringLiteral("out.tif"));
    borrarArchivo(DirEjecutable + QStringLiteral("out.bmp"));

    // 3.
    ChequearTablas();
    if (almacenDaniado_) {
        QString detalle = detalleDanio_;
        // Every table and the store are closed, the store without a clean close, before the backup
        // replaces the file; the restored store is then opened and checked again, and a second
        // damage ends the start like the first.
        for (Dataset* t : tablas_)
            t->cerrar();
        almacen_.cerrar(false);
        bool recuperada = recuperarCopia(detalle);
        if (recuperada) {
            almacenDaniado_ = false;
            if (almacen_.abrir(carpeta_, &error) == Almacen::Apertura::Fallo) {
                detalle = error;
                recuperada = false;
            } else {
                ChequearTablas();
                if (almacenDaniado_) {
                    detalle = detalleDanio_;
                    recuperada = false;
                }
            }
        }
        if (!recuperada) {
            if (!detalle.isEmpty())
                dlg.mensaje(mensajeAlmacenDaniado(detalle), Dialogos::Tipo::Error);
            dlg.terminarAplicacion();
            return false;
        }
    }
    // The files of posts and deletes that committed just before the last
    // run ended; then what an interrupted edit left.
    prepararArchivosPendientes();
    if (almacen_.requiereVerificacion())
        rescatarCopiasDeTrabajo();
    // Who may use the program is read before any step that can end the
    // creation early: a failed step never opens the program without its
    // login or its biometric identification.
    LoginObligatorio = LeerConfig(QStringLiteral("m_segur")) == QLatin1String("S");
    const QString liveScan = LeerConfig(QStringLiteral("LiveScan"));
    ModoBiometrico = !liveScan.isEmpty() && liveScan != QLatin1String("Ninguno");
    // 4.
    Inicializado = false;

    // An ErrorPaso from any step ends here with its message and false; Inicializado stays false.
    try {
        // 5.
        if (!ActualizarEsquema(&error))
            throw ErrorPaso{error};

        // 6. Packing reclaims the space of deleted rows; the indexes are
        // rebuilt only when the store gives a reason to.
        const bool regenerar = almacen_.requiereVerificacion();
        // A packing failure only warns; the start goes on.
        if (!Empaquetar(QStringLiteral("ped"), regenerar))
            dlg.mensaje(QStringLiteral("No se pudo empaquetar la tabla \"ped\""));
        if (!Empaquetar(QStringLiteral("pedp"), regenerar))
            dlg.mensaje(QStringLiteral("No se pudo empaquetar la tabla \"pedp\""));

        // 7.
        if (!Reindexar(almacen_.requiereVerificacion()))
            return false;
        // The lists' count, counted again when the store is checked anyway.
        if (!CuentaPedidos::asegurar(db(), regenerar, &error))
            throw ErrorPaso{QStringLiteral("No se pudo preparar la cuenta de las listas de pedidos: ") + error};
        almacen_.setRequiereVerificacion(false);

        // 8.
        for (Dataset* d : {tram, org, prov, ped, amb, nac, tdoc, sexo, prior, pedp, sup, Est, expp,
                           res, usu, estcent, tdel, carped, url}) {
            if (!d->abrir())
                throw ErrorPaso{QStringLiteral("No se puede abrir la tabla %1: %2")
                                    .arg(d->definicion().archivo, d->ultimoError())};
        }

        // The numbering never behind the stored rows: an imported sec.dbf
        // may lag, and a number given twice mixes two requests' files.
        QStringList corregidas;
        // Each corrected sequence comes back as one line of the warning.
        if (!corregirSecuencias(db(), &corregidas, &error))
            throw ErrorPaso{QStringLiteral("No se pudo revisar la numeración: ") + error};
        if (!corregidas.isEmpty())
            dlg.mensaje(corregidas.join(u'\r'), Dialogos::Tipo::Advertencia);

        // 9. The old plain mail password, and the old forms of both secrets,
        // become the enciphered form.
        if (amb->localizar(QStringLiteral("C_AMB"), QStringLiteral("pop3Pass"))) {
            const QString clara = amb->texto(QStringLiteral("x_amb"));
            if (!GuardarClaveCorreo(clara))
                throw ErrorPaso{QStringLiteral("No se pudo guardar la contraseña del correo")};
            amb->localizar(QStringLiteral("C_AMB"), QStringLiteral("pop3Pass"));
            amb->borrar();
        }
        // Migration first, so the secrets it has just enciphered are among those checked for being
        // readable.
        migrarSecretos();
        avisarSecretosIlegibles();

        // 10.
        if (!tdoc->columnaFisica(QStringLiteral("c_export"))) {
            dlg.mensaje(QStringLiteral("Debe actualizar las tablas. Por favor, \rpongase en contacto con: ")
                        + contacto());
            dlg.terminarAplicacion();
            return false;
        }

        // 11.
        if (fabricaCorreo)
            correo = fabricaCorreo();
        if (correo) {
            correo->GuardaAdjuntos = true;
            correo->BorraProcesados = true;
        }

        // 12, 13. A setting out of its range never ends the start: its
        // default is used and the operator told, once, with every such
        // setting.
        QStringList ajustesInvalidos;
        // An empty reason means the value is valid; valorAjuste gives the value or its default,
        // and that same value goes into the message and back to the caller.
        auto entero = [&](const char* clave) {
            const QString c = QString::fromLatin1(clave);
            const QString valor = LeerConfig(c);
            const QString motivo = motivoAjusteInvalido(c, valor);
            if (!motivo.isEmpty())
                ajustesInvalidos << motivo + QStringLiteral("; se usa %1.").arg(valorAjuste(c, valor));
            return valorAjuste(c, valor);
        };
        const int minutos = entero("frec_recep");
        // A timer with no interval never fires; the longest one a timer
        // takes is about 24 days.
        constexpr int kMaxMinutos = std::numeric_limits<int>::max() / 60000;
        // Zero or a negative number of minutes stops reception by the timer.
        if (minutos > 0)
            timerRecepcion.setInterval(std::min(minutos, kMaxMinutos) * 60000);
        else
            timerRecepcion.stop();

        MaxContestaciones = entero("max_contes");
        // The result is dropped; the call only adds the setting's message when it is invalid.
        entero("dur_guarda");  // read by the purge, with the same default
        // ImprimirConfP and EsNominativa need exactly "S"; DocObligatoria holds for any value but
        // "N", empty included.
        ImprimirConfP = LeerConfig(QStringLiteral("m_impconfp")) == QLatin1String("S");
        EsNominativa = LeerConfig(QStringLiteral("m_nomi")) == QLatin1String("S");
        DocObligatoria = LeerConfig(QStringLiteral("m_obli_doc")) != QLatin1String("N");

        // 14.
        const QString fecPago = LeerConfig(QStringLiteral("m_fecpago"));
        // Any value but "S" or "N", empty included, is stored as "S".
        if (fecPago != QLatin1String("S") && fecPago != QLatin1String("N"))
            GuardarConfig(QStringLiteral("m_fecpago"), QStringLiteral("S"));
        // An unreadable or non-positive value counts as 0: "abc" or "-3" adds its message and 365
        // is stored.
        if (aEntero(LeerConfig(QStringLiteral("dias_fpago")), 0) <= 0) {
            entero("dias_fpago");
            GuardarConfig(QStringLiteral("dias_fpago"), QStringLiteral("365"));
        }
        const QString domic = LeerConfig(QStringLiteral("m_domic"));
        if (domic != QLatin1String("S") && domic != QLatin1String("N"))
            GuardarConfig(QStringLiteral("m_domic"), QStringLiteral("N"));
        // Read after the correction above, so an invalid value reads as "N".
        EsDomiciliaria = LeerConfig(QStringLiteral("m_domic")) == QLatin1String("S");
        ChequearBoleta = LeerConfig(QStringLiteral("m_chkdatbol")) != QLatin1String("N");
        if (!ajustesInvalidos.isEmpty())
            dlg.mensaje(QStringLiteral("Hay valores de configuración que no son válidos; hasta que se corrijan en "
                                       "Utilidades › Configuración se usan sus valores por omisión:\r")
                            + ajustesInvalidos.join(u'\r'),
                        Dialogos::Tipo::Advertencia);
    } catch (const ErrorPaso& e) {
        dlg.mensaje(e.texto, Dialogos::Tipo::Error);
        return false;
    }

    // 15.
    Inicializado = true;
    return true;
}

QString Tdm::mensajeAlmacenDaniado(const QString& detalle) const
{
    // A detail starting with either phrase is already a whole sentence; any other is wrapped in
    // the sentence naming the data file.
    const bool falta = detalle.startsWith(QStringLiteral("No se encuentra"))
                       || detalle.startsWith(QStringLiteral("El archivo de datos"));
    QString texto = falta ? detalle + u'.'
                          : QStringLiteral("El archivo de datos %1 no se puede usar: %2.\r"
                                           "El programa no lo modificó.")
                                .arg(QString::fromLatin1(Almacen::kArchivo), detalle);
    // The path Almacen reports for its backup, or else the data file's name with ".bak" in the
    // program's folder.
    const QString copia = almacen_.rutaCopia().isEmpty()
                              ? QDir(carpeta_).filePath(QString::fromLatin1(Almacen::kArchivo) + QStringLiteral(".bak"))
                              : almacen_.rutaCopia();
    if (QFile::exists(copia)) {
        // A negative count means the copy could not be read; both counts must read for the numbers
        // to be shown.
        const qint64 oficiales = Almacen::contarPedidos(copia, QStringLiteral("ped"));
        const qint64 personales = Almacen::contarPedidos(copia, QStringLiteral("pedp"));
        const QString deLaCopia = QStringLiteral("\rLa copia del último cierre correcto (%1, del %2)")
                                      .arg(QFileInfo(copia).fileName(), QFileInfo(copia).lastModified().toString(
                                                                            QStringLiteral("dd/MM/yyyy HH:mm")));
        if (oficiales < 0 || personales < 0)
            texto += deLaCopia + QStringLiteral(" tampoco se puede leer. Pongase en contacto con: ") + contacto();
        else
            texto += deLaCopia + QStringLiteral(" tiene %1 pedidos oficiales y %2 pedidos personales.")
                                     .arg(oficiales)
                                     .arg(personales);
    } else {
        texto += QStringLiteral("\rNo hay copia de seguridad. Pongase en contacto con: ") + contacto();
    }
    return texto;
}

bool Tdm::recuperarCopia(QString& detalle)
{
    // Always the ".bak" beside the data file, whatever rutaCopia says.
    const QString copia = QDir(carpeta_).filePath(QString::fromLatin1(Almacen::kArchivo) + QStringLiteral(".bak"));
    // A backup that cannot be read is not offered: restoring it would fail.
    if (!QFile::exists(copia) || Almacen::contarPedidos(copia, QStringLiteral("ped")) < 0
        || Almacen::contarPedidos(copia, QStringLiteral("pedp")) < 0)
        return false;
    Dialogos& dlg = Dialogos::actual();
    const QString pregunta = mensajeAlmacenDaniado(detalle)
                             + QStringLiteral("\r¿Desea recuperar esa copia? El archivo actual se conservará "
                                              "aparte, con otro nombre.\rSi no la recupera, pongase en contacto "
                                              "con: ")
                             + contacto();
    const auto respuesta =
        dlg.preguntaDestructiva(pregunta, Dialogos::Tipo::Confirmacion, Dialogos::BotonSi | Dialogos::BotonNo,
                                QStringLiteral("Recuperar copia de seguridad"));
    // The operator was told: nothing more to show.
    detalle.clear();
    if (respuesta != Dialogos::Respuesta::Si)
        return false;
    QStringList apartados;
    QString error;
    // The current file is moved aside under other names, which apartados lists for the message
    // below.
    if (!Almacen::restaurarCopia(carpeta_, &apartados, &error)) {
        dlg.mensaje(error, Dialogos::Tipo::Error);
        return false;
    }
    dlg.mensaje(QStringLiteral("Se recuperó la copia del último cierre correcto.")
                    + (apartados.isEmpty() ? QString()
                                           : QStringLiteral("\rEl archivo anterior se conservó como %1.")
                                                 .arg(apartados.join(QStringLiteral(", ")))),
                Dialogos::Tipo::Informacion);
    return true;
}

// ------------------------------------------------------------ table check

bool Tdm::ChequearTablas()
{
    // Stops at the first table that fails; the damage flag decides whether the text is kept for
    // dmCreate or shown here.
    detalleDanio_.clear();
    for (Dataset* t : tablas_) {
        try {
            ChequearTabla(t);
        } catch (const ErrorPaso& e) {
            // A damaged store is creation's to report (with its backup).
            if (almacenDaniado_) {
                detalleDanio_ = e.texto;
                return false;
            }
            Dialogos::actual().mensaje(QStringLiteral("ERROR: Al Chequear tabla - Msg: ") + e.texto);
            return false;
        }
    }
    return true;
}

void Tdm::ChequearTabla(Dataset* t)
{
    // Opening: the table exists and reads. After a crash, or when the file
    // changed behind the program's back, its indexes are checked as well.
    auto abre = [&]() -> QString {
        // A one-row read proves the table reads; integrity_check runs only when verification is
        // required, and every result row other than "ok" is a problem, joined with semicolons.
        QSqlQuery q(db());
        if (!q.exec(QStringLiteral("SELECT * FROM \"%1\" LIMIT 1").arg(t->definicion().nombreSql())))
            return q.lastError().text();
        if (!almacen_.requiereVerificacion())
            return {};
        if (!q.exec(QStringLiteral("PRAGMA integrity_check(\"%1\")").arg(t->definicion().nombreSql())))
            return q.lastError().text();
        QStringList problemas;
        while (q.next())
            if (q.value(0).toString() != QLatin1String("ok"))
                problemas << q.value(0).toString();
        return problemas.join(u';');
    };
    // A missing table throws without setting the damage flag, so ChequearTablas shows it itself
    // instead of offering the backup.
    if (!existeTabla(db(), t->definicion().nombreSql())) {
        t->cerrar();
        throw ErrorPaso{QStringLiteral("ERROR: En la apertura de la tabla ") + t->definicion().archivo};
    }
    QString fallo = abre();
    // A first failure rebuilds the indexes and reads again; a second failure is damage of the
    // rows.
    if (!fallo.isEmpty()) {
        t->cerrar();
        try {
            RestaurarMdx(t);
        } catch (const ErrorPaso& e) {
            // An existing table whose indexes cannot be rebuilt is damaged.
            almacenDaniado_ = true;
            throw ErrorPaso{QStringLiteral("ERROR: Al reparar Mdx - Msg: ") + e.texto};
        }
        fallo = abre();
        if (!fallo.isEmpty()) {
            // The rows themselves are damaged: no index rebuild mends that.
            almacenDaniado_ = true;
            // The store's text is cut to 200 characters for the message.
            throw ErrorPaso{QStringLiteral("la tabla %1 está dañada (%2)")
                                .arg(t->definicion().archivo, fallo.left(200))};
        }
    }
    // Each checked table is left closed; step 8 opens them.
    t->cerrar();
}

void Tdm::RestaurarMdx(Dataset* t)
{
    // The indexes are rebuilt from the table's own rows.
    QSqlQuery q(db());
    // REINDEX rebuilds every index of the table from its rows.
    if (!q.exec(QStringLiteral("REINDEX \"%1\"").arg(t->definicion().nombreSql())))
        throw ErrorPaso{QStringLiteral("No generar MDX desde el archivo de backup de la tabla ")
                        + t->definicion().archivo + QStringLiteral(": ") + q.lastError().text()};
}

// ---------------------------------------------------------- layout upgrade

bool Tdm::ActualizarEsquema(QString* error)
{
    // A step adds one column when missing and may fill the existing rows; a step with no message
    // ends the upgrade on failure, one with a message shows it and goes on to the next step.
    struct Paso {
        const char* tabla;
        const char* columna;
        const char* tipo;
        const char* relleno;   // fill statement, %1 = the table
        const char* guardado;  // guarded step: its message
    };
    static const Paso pasos[] = {
        {"ped", "C_PREFIJO", "CHAR(20)", nullptr, nullptr},
        {"ped", "C_SUFIJO", "CHAR(20)", nullptr, nullptr},
        {"ped", "C_VERSION", "CHAR(10)", nullptr, nullptr},
        {"pedp", "C_VERSION", "CHAR(10)", nullptr, nullptr},
        {"pedp", "F_CAPTURA", "CHAR(20)", nullptr, nullptr},
        {"pedp", "VERIF_ID", "NUMERIC(8)", nullptr, nullptr},
        {"pedp", "C_SEGUR", "CHAR(10)", nullptr, "Error al actualizar esquema: tabla pedp campo C_SEGUR"},
        {"pedp", "C_PAGO_DOMIC", "CHAR(32)", nullptr,
         "Error al actualizar esquema: tabla pedp campo C_PAGO_DOMIC"},
        {"pedp", "C_PAGO", "CHAR(32)", nullptr, "Error al actualizar esquema: tabla pedp campo C_PAGO"},
        {"pedp", "F_PAGO", "Date", nullptr, "Error al actualizar esquema: tabla pedp campo F_PAGO"},
        {"pedp", "X_RECHAZO", "CHAR(225)", nullptr,
         "Error al actualizar esquema: tabla pedp campo X_RECHAZO"},
        {"ped", "X_RECHAZO", "CHAR(225)", nullptr,
         "Error al actualizar esquema: tabla ped campo X_RECHAZO"},
        {"ped", "M_MENOR", "BOOLEAN", "UPDATE %1 SET M_MENOR = FALSE",
         "Error al actualizar esquema: tabla ped campo M_MENOR"},
        {"ped", "M_TOMA_TVR", "BOOLEAN", "UPDATE %1 SET M_TOMA_TVR = FALSE",
         "Error al actualizar esquema: tabla ped campo M_TOMA_TVR"},
        {"ped", "M_ESPECIAL", "BOOLEAN", "UPDATE %1 SET M_ESPECIAL = FALSE",
         "Error al actualizar esquema: tabla ped campo M_ESPECIAL"},
        {"pedp", "C_CLASDER", "CHAR(5)", nullptr, "Error al actualizar esquema: tabla pedp campo c_clasder"},
        {"pedp", "C_CLASIZQ", "CHAR(5)", nullptr, "Error al actualizar esquema: tabla pedp campo c_clasizq"},
        {"ped", "C_CLASDER", "CHAR(5)", nullptr, "Error al actualizar esquema: tabla ped campo c_clasder"},
        {"ped", "C_CLASIZQ", "CHAR(5)", nullptr, "Error al actualizar esquema: tabla ped campo c_clasizq"},
        {"ped", "M_EXCART51", "BOOLEAN", "UPDATE %1 SET M_EXCART51 = FALSE",
         "Error al actualizar esquema: tabla ped campo m_excart51"},
        {"pedp", "M_EXCART51", "BOOLEAN", "UPDATE %1 SET M_EXCART51 = FALSE",
         "Error al actualizar esquema: tabla pedp campo M_EXCART51"},
        {"pedp", "C_PREFIJO", "CHAR(20)", nullptr, nullptr},
        {"pedp", "C_SUFIJO", "CHAR(20)", nullptr, nullptr},
        {"ped", "C_EST", "CHAR(1)", nullptr, nullptr},
        {"ped", "C_TDEL", "numeric(4)", nullptr, nullptr},
        {"pedp", "C_TRAM", "char(1)", nullptr, nullptr},
        {"pedp", "C_LOGIN", "char(10)", nullptr, nullptr},
        {"ped", "C_CARPED", "CHAR(1)", nullptr, nullptr},
        {"pedp", "X_OAPE", "CHAR(15)", nullptr, nullptr},
    };

    // Every statement tried is recorded, the failing one too, since it is added before running.
    sentenciasEsquema.clear();
    auto ejecutar = [&](const QString& sql) {
        sentenciasEsquema << sql;
        QSqlQuery q(db());
        if (!q.exec(sql))
            throw ErrorPaso{q.lastError().text()};
    };
    // tblSchema: the columns the table has now.
    auto columnas = [&](const QString& tabla) {
        // Asked again for each step, so a later step on the same table sees columns added before
        // it; no columns at all means the table is missing.
        const QSet<QString> r = columnasDeTabla(db(), tabla);
        if (r.isEmpty())
            throw ErrorPaso{QStringLiteral("No existe la tabla %1").arg(definicionTabla(tabla)->archivo)};
        return r;
    };

    try {
        for (const Paso& p : pasos) {
            const QString tabla = QString::fromLatin1(p.tabla);
            try {
                // The column name is compared in upper case.
                if (columnas(tabla).contains(QString::fromLatin1(p.columna).toUpper()))
                    continue;
                ejecutar(QStringLiteral("ALTER TABLE \"%1\" ADD %2 %3")
                             .arg(tabla, QString::fromLatin1(p.columna), QString::fromLatin1(p.tipo)));
                // The fill runs only right after the column is added, setting every existing row
                // to FALSE.
                if (p.relleno)
                    ejecutar(QString::fromLatin1(p.relleno).arg(tabla));
            } catch (const ErrorPaso&) {
                if (!p.guardado)
                    throw;
                Dialogos::actual().mensaje(QString::fromLatin1(p.guardado));
            }
        }
        QString e;
        // The widenings run in order and the first failure ends the upgrade with its text.
        if (!ensancharCampo(QStringLiteral("ped"), QStringLiteral("N_CAUSA"), 8, 15, &e)
            || !ensancharCampo(QStringLiteral("sup"), QStringLiteral("C_PED"), 5, 8, &e)
            || !ensancharCampo(QStringLiteral("sup"), QStringLiteral("C_REG"), 3, 4, &e)
            // Room for password hashes and enciphered secrets: a secret is
            // never cut to fit, so a narrower column of an older
            // installation is widened whatever its width.
            || !ensancharCampo(QStringLiteral("usu"), QStringLiteral("C_CLAVE"), kMasAngosto, 128, &e)
            || !ensancharCampo(QStringLiteral("amb"), QStringLiteral("x_amb"), kMasAngosto, 254, &e))
            throw ErrorPaso{e};
    } catch (const ErrorPaso& e) {
        if (error)
            *error = e.texto;
        return false;
    }
    return true;
}

bool Tdm::ensancharCampo(const QString& tabla, const QString& campo, int anchoViejo, int anchoNuevo,
                         QString* error)
{
    QSqlDatabase d = db();
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(identificadorSql(tabla)))) {
        *error = q.lastError().text();
        return false;
    }
    // Names and types come from the store (an imported table has the old
    // file's own): names are quoted, and a type must look like one.
    static const QRegularExpression tipoValido(
        QStringLiteral("^[A-Za-z][A-Za-z ]*(\\(\\s*\\d+\\s*(,\\s*\\d+\\s*)?\\))?$|^$"));
    QStringList definiciones, nombres;
    bool cambia = false;
    while (q.next()) {
        const QString nombre = q.value(1).toString();
        QString tipo = q.value(2).toString().trimmed();
        if (!tipoValido.match(tipo).hasMatch()) {
            *error = QStringLiteral("La tabla %1 tiene un tipo de columna inválido en %2").arg(tabla, nombre);
            return false;
        }
        const int ancho = anchoDeTipo(tipo);
        // With kMasAngosto any width above 0 and below the new one is old: CHAR(40) becomes
        // CHAR(128), while CHAR(128), CHAR(200) or a type with no width stay. Otherwise only the
        // exact old width is: N_CAUSA of 8 becomes 15, of 15 stays.
        const bool esViejo = anchoViejo == kMasAngosto ? ancho > 0 && ancho < anchoNuevo : ancho == anchoViejo;
        if (nombre.compare(campo, Qt::CaseInsensitive) == 0 && esViejo) {
            // Only the first number in brackets changes: "NUMERIC(8,2)" becomes "NUMERIC(15,2)".
            tipo.replace(QRegularExpression(QStringLiteral("\\(\\s*\\d+")), QStringLiteral("(%1").arg(anchoNuevo));
            cambia = true;
        }
        // Every column is redefined by its quoted name and its type alone, the widened one
        // included.
        definiciones << identificadorSql(nombre) + u' ' + tipo;
        nombres << identificadorSql(nombre);
    }
    q.finish();
    // Nothing to widen: returns before the count's triggers are touched.
    if (!cambia)
        return true;
    // The lists' count has triggers that name the table and would stop its
    // rename; they go, and the start makes them again further on.
    if (!CuentaPedidos::quitar(d, error))
        return false;
    // The table is rebuilt with the one field's new width, data kept.
    const QString nueva = tabla + QStringLiteral("__nueva");
    const QString columnas = nombres.join(u',');
    QStringList sentencias = {
        QStringLiteral("DROP TABLE IF EXISTS %1").arg(identificadorSql(nueva)),
        QStringLiteral("CREATE TABLE %1 (%2)").arg(identificadorSql(nueva), definiciones.join(QStringLiteral(", "))),
        QStringLiteral("INSERT INTO %1 (%3) SELECT %3 FROM %2")
            .arg(identificadorSql(nueva), identificadorSql(tabla), columnas),
        QStringLiteral("DROP TABLE %1").arg(identificadorSql(tabla)),
        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(identificadorSql(nueva), identificadorSql(tabla)),
    };
    // The table's own indexes, as they were.
    q.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                             "AND sql IS NOT NULL"));
    q.addBindValue(tabla);
    if (q.exec())
        while (q.next())
            sentencias << q.value(0).toString();
    q.finish();
    // Every statement runs inside one transaction: any failure rolls back and leaves the old table
    // as it was.
    if (!d.transaction()) {
        *error = d.lastError().text();
        return false;
    }
    for (const auto& s : sentencias) {
        sentenciasEsquema << s;
        if (!q.exec(s)) {
            *error = q.lastError().text();
            d.rollback();
            return false;
        }
    }
    if (!d.commit()) {
        *error = d.lastError().text();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ upkeep

bool Tdm::Empaquetar(const QString& componente, bool regenerar, QString* error)
{
    // The component's dataset is closed first so the store is not read through it meanwhile.
    Dataset* t = tabla(componente);
    if (t)
        t->cerrar();
    QSqlQuery q(db());
    auto falla = [&] {
        if (error)
            *error = q.lastError().text();
        return false;
    };
    if (!existeTabla(db(), componente.toLower())) {
        if (error)
            *error = QStringLiteral("No existe la tabla %1").arg(componente);
        return false;
    }
    // Deleted rows leave free pages; only those are worth reclaiming.
    if (!q.exec(QStringLiteral("PRAGMA freelist_count")) || !q.next())
        return falla();
    const qint64 libres = q.value(0).toLongLong();
    q.finish();
    // incremental_vacuum returns free pages to the file only when the store's auto_vacuum mode is
    // incremental.
    if (libres > 0 && !q.exec(QStringLiteral("PRAGMA incremental_vacuum")))
        return falla();
    // The statement is stepped to its end so the vacuum runs through.
    while (q.next()) {
    }
    q.finish();
    if (regenerar && !q.exec(QStringLiteral("REINDEX \"%1\"").arg(componente.toLower())))
        return falla();
    return true;
}

bool Tdm::Reindexar(bool forzar)
{
    // Which tables were open is remembered and all are closed; each is handled in turn and
    // reopened only when it was open and nothing failed for it.
    auto progreso = Dialogos::actual().progreso(QStringLiteral("Ordenamiento de Archivos"));
    bool bien = true;
    bool fallaOrden = false;
    QList<bool> abiertas;
    for (Dataset* t : tablas_) {
        abiertas << t->activo();
        t->cerrar();
    }
    const QSet<QString> indices = indicesDelAlmacen(db());
    for (int i = 0; i < tablas_.size(); ++i) {
        Dataset* t = tablas_[i];
        const QString nombre = t->definicion().nombreSql();
        QSqlQuery q(db());
        const bool existe = existeTabla(db(), nombre);
        if (existe)
            completarIndices(t->definicion(), indices);
        // After a failed rebuild the others are not tried: what failed (the
        // disk, most often) fails them too, and one message says it.
        if (existe && forzar && !fallaOrden && !q.exec(QStringLiteral("REINDEX \"%1\"").arg(nombre))) {
            // Once set, the other tables are still checked and their indexes completed, but not
            // rebuilt, and the failing table is not reopened.
            fallaOrden = true;
            // The table is there: what failed is the disk, or the table.
            const DiagnosticoDisco d =
                diagnosticarEscritura(carpeta_, {QString::fromLatin1(Almacen::kArchivo)},
                                      esDiscoLleno(q.lastError().nativeErrorCode().toInt()));
            Dialogos::actual().mensaje(
                QStringLiteral("No se pudo ordenar la tabla %1: %2")
                    .arg(t->nombre(), d.fallo != FalloDisco::Ninguno
                                          ? d.texto + QStringLiteral(".\r") + d.consejo()
                                          : q.lastError().text() + u'.'),
                Dialogos::Tipo::Error);
            Dialogos::actual().terminarAplicacion();
            bien = false;
        } else if (!existe) {
            // A missing table ends the application but the loop goes on through the rest.
            Dialogos::actual().mensaje(
                QStringLiteral("No existe la tabla: %1 .Comuniquese con el soporte  técnico de KEZ Central.")
                    .arg(t->nombre())
                + contacto());
            Dialogos::actual().terminarAplicacion();
            bien = false;
        } else if (abiertas[i]) {
            t->abrir();
        }
        // The percentage after each table: with 20 tables, the 5th brings it to 25.
        progreso->avanzar((i + 1) * 100 / tablas_.size());
        Dialogos::actual().procesarPintado();
    }
    // Emitted whatever the result.
    Q_EMIT reindexarTerminado();
    return bien;
}

void Tdm::completarIndices(const DefTabla& def, const QSet<QString>& existentes)
{
    // A store of an earlier release gets the indexes its searches need once;
    // the indexes they replace go. An imported table may lack a column.
    const QSet<QString> columnas = columnasDeTabla(db(), def.nombreSql());
    for (const DefIndice& i : def.indices()) {
        if (existentes.contains(i.nombre.toUpper())
            || std::any_of(i.campos.cbegin(), i.campos.cend(),
                           [&](const QString& c) { return !columnas.contains(c.toUpper()); }))
            continue;
        QSqlQuery q(db());
        if (!q.exec(i.sqlCrear(def.nombreSql())))
            Dialogos::actual().mensaje(QStringLiteral("No se pudo crear el índice %1 de la tabla %2: %3")
                                           .arg(i.nombre, def.archivo, q.lastError().text()),
                                       Dialogos::Tipo::Error);
    }
    // A retired index is dropped only when the store has it; a failure of the drop is not
    // reported.
    for (const QString& viejo : def.indicesRetirados) {
        if (!existentes.contains(viejo.toUpper()))
            continue;
        QSqlQuery q(db());
        q.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(identificadorSql(viejo)));
    }
}

int Tdm::SiguienteNumero(const QString& nombre)
{
    RelojDeArena reloj;
    int numero = 0;
    bool hallado = false;
    // The sequence is the sec row whose C_SEC is the name; sec is closed at the end whatever
    // happened, and 0 comes back on any failure.
    if (sec->abrir() && sec->localizar(QStringLiteral("C_SEC"), nombre)) {
        hallado = true;
        // Never a number a stored row already has, whatever the sequence
        // says (an imported or damaged one may lag behind its table).
        const qlonglong n = std::max(sec->valor(QStringLiteral("N_SEC")).toLongLong(),
                                     mayorNumeroGuardado(db(), nombre))
                            + 1;
        // A number past what the numbered field holds is refused with a message; the sequence is
        // not changed.
        if (n > limiteDeNumero(nombre)) {
            Dialogos::actual().mensaje(
                QStringLiteral("No se puede grabar: se agotaron los números de \"%1\" (el mayor que admite el "
                               "campo %2 es %3). Pongase en contacto con: ")
                        .arg(nombre, campoNumerado(nombre))
                        .arg(limiteDeNumero(nombre))
                    + contacto(),
                Dialogos::Tipo::Error);
        } else if (sec->editar()) {
            sec->setValor(QStringLiteral("N_SEC"), n);
            if (sec->post()) {
                numero = static_cast<int>(n);
            } else {
                const QString e = sec->ultimoError();
                sec->cancelar();
                Dialogos::actual().mensaje(
                    QStringLiteral("No se pudo guardar el número de secuencia del objeto \"%1\": %2")
                        .arg(nombre, e),
                    Dialogos::Tipo::Error);
            }
        }
    }
    sec->cerrar();
    // Only a sequence that could not be found, or a sec that did not open, gets this message; the
    // other failures have their own.
    if (!hallado)
        Dialogos::actual().mensaje(
            QStringLiteral("No se puedo obtener el número de secuencia del objeto \"") + nombre
            + u'"');
    return numero;
}

bool Tdm::AsignarNumero(Dataset* t, const QString& campo)
{
    // The sequence is the one named like the dataset; a read-only field or no dataset gives false.
    if (!t || t->soloLectura(campo))
        return false;
    const int n = SiguienteNumero(t->nombre());
    if (n <= 0)
        return false;
    return t->setValor(campo, n);
}

Tdm::FlushEnLote::~FlushEnLote()
{
    // The count of open batches falls by one; while it stays above zero an outer batch is still
    // open and flushes later.
    if (--dm_.flushRetenido_ > 0)
        return;
    // The list is emptied before flushing, so each dataset is refreshed once and a refresh asked
    // for during the flush runs at once.
    const QList<Dataset*> pendientes = std::exchange(dm_.flushPendiente_, {});
    for (Dataset* d : pendientes)
        dm_.FlushBuffers(d);
}

void Tdm::FlushBuffers(Dataset* ds)
{
    // While a batch is open each dataset is queued once and refreshed when the last batch ends.
    if (flushRetenido_ > 0) {
        if (!flushPendiente_.contains(ds))
            flushPendiente_ << ds;
        return;
    }
    RelojDeArena reloj;
    static const QHash<QString, QString> claves = {
        {QStringLiteral("ped"), QStringLiteral("c_ped")},
        {QStringLiteral("pedp"), QStringLiteral("c_ped")},
        {QStringLiteral("org"), QStringLiteral("c_org")},
        {QStringLiteral("usu"), QStringLiteral("c_login")},
    };
    // Only ped, pedp, org, usu and sup are reopened; the other hooked tables only see the
    // hourglass.
    if (claves.contains(ds->nombre()) || ds == sup) {
        // The row itself identifies the record even where keys repeat; the
        // operator stays on the record just stored.
        const qint64 fila = ds->rowid();
        // Reopening reads the stored rows again, then returns to the same row, or the first one
        // when it is gone.
        ds->cerrar();
        ds->abrir();
        if (!ds->irARegistro(fila))
            ds->primero();
    }
}

bool Tdm::EscribirLog(const QString& linea, QString* error)
{
    // Before dmCreate sets DirEjecutable the log goes where enCarpeta puts it.
    QFile f(DirEjecutable.isEmpty() ? enCarpeta(QStringLiteral("KezRegLog.log"))
                                    : DirEjecutable + QStringLiteral("KezRegLog.log"));
    // Another program may hold the file for a moment: a bounded wait.
    constexpr int kIntentos = 50;
    bool abierto = false;
    // At most 50 tries 20 ms apart, about one second, before giving up.
    for (int i = 0; i < kIntentos && !abierto; ++i) {
        abierto = f.open(QIODevice::WriteOnly | QIODevice::Append);
        if (!abierto)
            QThread::msleep(20);
    }
    if (!abierto) {
        if (error)
            *error = QStringLiteral("No se puede escribir %1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    // Each line is UTF-8 ending in CR LF; a short write or a failed flush counts as failure.
    const QByteArray datos = linea.toUtf8() + "\r\n";
    if (f.write(datos) != datos.size() || !f.flush()) {
        if (error)
            *error = QStringLiteral("No se puede escribir %1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    return true;
}

// ----------------------------------------------------------- configuration

QString Tdm::LeerConfig(const QString& clave) const
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT x_amb FROM amb WHERE C_AMB = ? LIMIT 1"));
    q.addBindValue(clave);
    // A missing row, a failed query and a NULL value all give an empty string, so a stored empty
    // value and no value look alike.
    if (!q.exec() || !q.next() || q.value(0).isNull())
        return {};
    return q.value(0).toString();
}

QString Tdm::LeerConfigDef(const QString& clave, const QString& def) const
{
    const QString v = LeerConfig(clave);
    // An empty setting, stored empty or missing, takes the default.
    return v.isEmpty() ? def : v;
}

bool Tdm::GuardarConfig(const QString& clave, const QString& valor)
{
    // amb is opened when needed and any pending edit of it is discarded before the row is located.
    if (!amb->activo() && !amb->abrir())
        return false;
    if (amb->enEdicion())
        amb->cancelar();
    const bool hallado = amb->localizar(QStringLiteral("C_AMB"), clave);
    // An existing key is edited, a new one inserted; a failed post is cancelled and its error
    // stays readable through amb->ultimoError.
    if (!(hallado ? amb->editar() : amb->insertar()))
        return false;
    amb->setValor(QStringLiteral("C_AMB"), clave);
    amb->setValor(QStringLiteral("x_amb"), valor);
    if (!amb->post()) {
        amb->cancelar();
        return false;
    }
    return true;
}

// ----------------------------------------------------------------- secrets

QString Tdm::leerSecreto(const QString& clave, const QString& contexto)
{
    // Empty when nothing is stored, when the key cannot be prepared or when the value does not
    // decipher under this context.
    const QString guardada = LeerConfig(clave).trimmed();
    if (guardada.isEmpty() || !secretos_.preparar())
        return {};
    return secretos_.descifrar(guardada, contexto).value_or(QString());
}

bool Tdm::guardarSecreto(const QString& clave, const QString& contexto, const QString& valor)
{
    QString error;
    // The key is prepared only for a non-empty value.
    if (!valor.isEmpty() && !secretos_.preparar(&error)) {
        Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
        return false;
    }
    if (GuardarConfig(clave, secretos_.cifrar(valor, contexto)))
        return true;
    Dialogos::actual().mensaje(QStringLiteral("No se pudo guardar la contraseña: ") + amb->ultimoError(),
                               Dialogos::Tipo::Error);
    return false;
}

QString Tdm::ClaveCorreo() { return leerSecreto(QStringLiteral("pop3PwdE"), QStringLiteral("pop3PwdE")); }

bool Tdm::GuardarClaveCorreo(const QString& clave)
{
    return guardarSecreto(QStringLiteral("pop3PwdE"), QStringLiteral("pop3PwdE"), clave);
}

// Bound to the proxy user: another user name does not open it.
QString Tdm::ClaveProxy(const QString& usuarioProxy)
{
    // The user is part of the context: user "u1" reads the secret with "proxy_pass:u1".
    return leerSecreto(QStringLiteral("proxy_pass"), QStringLiteral("proxy_pass:") + usuarioProxy);
}

bool Tdm::GuardarClaveProxy(const QString& usuarioProxy, const QString& clave)
{
    return guardarSecreto(QStringLiteral("proxy_pass"), QStringLiteral("proxy_pass:") + usuarioProxy, clave);
}

void Tdm::migrarSecretos()
{
    // Only a value that is not already in the enciphered form is migrated; an empty one is left
    // alone.
    const QString correo = LeerConfig(QStringLiteral("pop3PwdE"));
    if (!correo.isEmpty() && !SecretosLocales::esCifrado(correo)) {
        // Every byte of the old field complemented: the bytes the old
        // program wrote (the text here is their Windows-1252 reading), and
        // the password as Windows-1252 text again.
        QByteArray bytes = bytesWindows1252(correo);
        for (char& b : bytes)
            b = static_cast<char>(255 - static_cast<unsigned char>(b));
        GuardarClaveCorreo(textoWindows1252(bytes));
    }
    const QString proxy = LeerConfig(QStringLiteral("proxy_pass")).trimmed();
    if (!proxy.isEmpty() && !SecretosLocales::esCifrado(proxy)) {
        const QString usuario = LeerConfig(QStringLiteral("proxy_user"));
        // RC4 keyed by the proxy user; unreadable stays unreadable (empty).
        GuardarClaveProxy(usuario, DescifrarTexto(proxy, usuario));
    }
}

void Tdm::avisarSecretosIlegibles()
{
    struct Secreto {
        QString clave, contexto, donde;
    };
    const Secreto secretos[] = {
        {QStringLiteral("pop3PwdE"), QStringLiteral("pop3PwdE"),
         QStringLiteral("la del correo, en Correo › Configuración de Correo Electrónico")},
        {QStringLiteral("proxy_pass"), QStringLiteral("proxy_pass:") + LeerConfig(QStringLiteral("proxy_user")),
         QStringLiteral("la del proxy, en Utilidades › Configuración")},
    };
    QStringList ilegibles;
    QString error;
    for (const Secreto& s : secretos) {
        const QString guardada = LeerConfig(s.clave).trimmed();
        // Values not in the enciphered form, empty ones included, are not checked.
        if (!SecretosLocales::esCifrado(guardada))
            continue;
        // A key that cannot be prepared stops the loop; its error is then shown instead of the
        // list.
        if (!secretos_.preparar(&error))
            break;
        if (!secretos_.descifrar(guardada, s.contexto))
            ilegibles << s.donde;
    }
    Dialogos& dlg = Dialogos::actual();
    if (!error.isEmpty()) {
        // The key is there but cannot be read: mending that (not typing the
        // passwords again) gives them back.
        dlg.mensaje(error + QStringLiteral(".\rLas contraseñas guardadas no se pueden usar hasta que se corrija; "
                                           "el archivo no se modificó."),
                    Dialogos::Tipo::Error);
    } else if (!ilegibles.isEmpty()) {
        dlg.mensaje(QStringLiteral("Las contraseñas guardadas no se pueden leer con el archivo de clave %1 de esta "
                                   "carpeta (el archivo de datos se trajo sin su clave, o la clave no es la que "
                                   "las cifró). Vuelva a ingresarlas:\r%2.")
                        .arg(QString::fromLatin1(SecretosLocales::kArchivoClave), ilegibles.join(QStringLiteral(";\r"))),
                    Dialogos::Tipo::Advertencia);
    }
}

ClaveEscrambler Tdm::claveUsuarios() const
{
    auto leer = [this](const char* clave) {
        // Each setting as a 16-bit number; an unreadable one is 0 and a larger one wraps: 70000
        // becomes 4464.
        return static_cast<std::uint16_t>(aEntero(LeerConfig(QString::fromLatin1(clave)), 0));
    };
    return {leer("usu_clave"), leer("usu_m"), leer("usu_a")};
}

// ----------------------------------------------------------------- others

bool Tdm::EdicionEnCurso() const
{
    // An edit of either request table, or any table with a post or delete still inside its
    // transaction, counts as in progress.
    if (ped->enEdicion() || pedp->enEdicion())
        return true;
    // Any record whose post or delete has its transaction open (its rules
    // may be showing a message): a write now would join that transaction.
    for (const Dataset* t : tablas_)
        if (t->enTransaccion())
            return true;
    return false;
}

void Tdm::ticRecepcion()
{
    // The flag stops the timer itself, so no later tick comes until it is started again.
    if (recepcionDeshabilitada) {
        timerRecepcion.stop();
        return;
    }
    // A reception inside a wait would move the records the waiting command
    // works on: the tick runs when the wait ends, unless the timer was
    // stopped meanwhile.
    if (Espera::enCurso()) {
        Espera::alTerminar(this, [this] {
            if (timerRecepcion.isActive())
                ticRecepcion();
        });
        return;
    }
    if (RecibirCorreo) {
        // recepcionDelTemporizador is true only during this call and goes back to its earlier
        // value afterwards; with no RecibirCorreo set the tick does nothing.
        const QScopedValueRollback delTemporizador(recepcionDelTemporizador, true);
        RecibirCorreo();
    }
}

void Tdm::cerrarAlmacen(bool limpio)
{
    // Every dataset is closed before the store is; a backup that fails on close is reported, and
    // what was written stays in the data file.
    for (Dataset* t : tablas_)
        t->cerrar();
    QString errorCopia;
    almacen_.cerrar(limpio, &errorCopia);
    if (!errorCopia.isEmpty())
        Dialogos::actual().mensaje(
            QStringLiteral("No se pudo hacer la copia de seguridad del archivo de datos al cerrar: %1.\r"
                           "Lo grabado está en el archivo de datos; la copia anterior se conserva, si la había.")
                .arg(errorCopia),
            Dialogos::Tipo::Error);
}

}  // namespace kez
