#pragma once
#include "access/claves.h"
#include "access/encrypt_it.h"
#include "exchange/tsmime.h"
#include "store/almacen.h"
#include "store/consulta.h"
#include "store/dataset.h"
#include "store/fuente_datos.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

namespace kez {

// The support contact of the central unit, quoted by several messages.
inline constexpr auto kContactoSoporte = "soporte@kezcentral.gob.ar - Tel. (011) 4000-5000";

// The data module: owns the store, every table, query and data source, the
// run settings and flags, and the upkeep services.
class Tdm : public QObject {
    Q_OBJECT
public:
    explicit Tdm(const QString& carpetaPrograma, QObject* parent = nullptr);
    ~Tdm() override;

    // Creation in its fifteen steps. False when it ended early (the error
    // was shown); `Inicializado` then stays false.
    bool dmCreate();

    // Configuration store.
    QString LeerConfig(const QString& clave) const;
    QString LeerConfigDef(const QString& clave, const QString& def) const;
    bool GuardarConfig(const QString& clave, const QString& valor);

    // Upkeep.
    int SiguienteNumero(const QString& nombre);
    bool AsignarNumero(Dataset* tabla, const QString& campo);
    bool Empaquetar(const QString& componente, bool regenerar, QString* error = nullptr);
    bool EscribirLog(const QString& linea, QString* error = nullptr);
    void FlushBuffers(Dataset* ds);
    // While one lives, the flush after each post and delete is held and
    // done once per table when the last one ends: for work that posts many
    // records inside its own committed batches.
    class FlushEnLote {
    public:
        explicit FlushEnLote(Tdm& dm) : dm_(dm) { ++dm_.flushRetenido_; }
        ~FlushEnLote();
        FlushEnLote(const FlushEnLote&) = delete;
        FlushEnLote& operator=(const FlushEnLote&) = delete;

    private:
        Tdm& dm_;
    };
    // The table check of creation step 3; false when a table failed (shown).
    bool ChequearTablas();
    // Re-indexes every table, with its progress window. `forzar`: rebuild
    // every index even when the store gives no reason to.
    bool Reindexar(bool forzar = true);
    // The layout upgrade; false when an unguarded step failed (the error
    // text in `error`).
    bool ActualizarEsquema(QString* error);

    // The files of the current request (empty names while it has no number
    // or office code).
    QString ArchivoHuella() const;
    QString ArchivoDedos() const;
    QString ArchivoContestacion() const;
    QString ArchivoDocumentos() const;
    QString ArchivoHuellaP() const;
    QString ArchivoDedosP() const;
    QString ArchivoContestacionP() const;
    QString ArchivoDocumentosP() const;
    // "Imágenes: Ficha, Huellas, Documentos, Contestación" (those of the
    // current official or personal request that are on disk), or
    // "Imágenes: ninguna".
    QString ImagenesAdjuntas(bool personal) const;
    // Opens a file or address with the desktop's associated program.
    bool AbrirConAsociado(const QString& ruta);

    // Secrets at rest: the mail and proxy passwords, enciphered with the
    // installation's key. Empty when missing or not readable.
    QString ClaveCorreo();
    bool GuardarClaveCorreo(const QString& clave);
    QString ClaveProxy(const QString& usuarioProxy);
    bool GuardarClaveProxy(const QString& usuarioProxy, const QString& clave);
    // The scrambler of the user passwords of earlier installations.
    ClaveEscrambler claveUsuarios() const;
    SecretosLocales& secretos() { return secretos_; }

    // Helpers of the record rules of both request kinds.
    bool CampoFaltante(const QVariant& valor, const QString& etiqueta);
    bool LetrasValidas(const QVariant& valor);
    static QVariant NormalizarNombre(const QVariant& valor);
    bool PostPermitido();
    // The image acceptance rules, on a file of the program folder. They come
    // from the imaging subsystem (`reglasImagen`); without them every image
    // is refused.
    bool CheckCardImage(const QString& archivo);
    bool CheckDocumentImage(const QString& archivo);
    struct ReglasImagen {
        std::function<bool(const QString& ruta)> ficha, documentos;
    } reglasImagen;
    // The working copies of the request being edited.
    static void BorrarCopiasDeTrabajo();
    // Notes, in the post's transaction, the working copies that become the
    // request's files (and their removal) once its row commits. False, with
    // the message shown, when a copy has nowhere to go or cannot be noted.
    bool AnotarCopiasDeTrabajo(const QList<std::pair<const char*, QString>>& movidas);

    // The record filter of `tdel`: the conditions of the offence search (SQL
    // with bound values) and `FiltroDelito`, a text the description must
    // contain, in any letter case.
    void filtrarDelitos(const QString& condicion, const QVariantList& parametros, const QString& filtroDelito);
    QString FiltroDelito;
    // Whether `tdel` has an offence with this code (ignoring its filter).
    bool ExisteDelito(const QVariant& codigo) const;
    // Whether the current official request has an answer that can be shown.
    bool VerificaContestacion();
    // Whether the current personal request is answered or rejected.
    bool VerificaContestacionP();
    // The send check of the current personal request; true when it may be
    // sent. It shows its own messages.
    bool ValidarEnvioP();
    // The send check of the current official request: what its record
    // rules ask, so that the sent mark can be stored. Shows its messages.
    bool ValidarEnvio();
    // The slip check of the send, with the central unit's services (set by
    // the web-started requests); false stops the send. Empty: no check.
    std::function<bool()> ChequeoBoleta;
    // The logged-in user's name (set by the access subsystem).
    std::function<QString()> UsuarioActual;
    // Whether the personal request window is showing (set by that window):
    // the slip's procedure type is checked on posts made from it.
    std::function<bool()> VentanaPedidoPVisible;

    // Every table component, in component order.
    const QList<Dataset*>& tablas() const { return tablas_; }
    Dataset* tabla(const QString& componente) const;
    Almacen& almacen() { return almacen_; }
    QSqlDatabase db() const { return almacen_.db(); }

    // Statements run by the last layout upgrade (for the record).
    QStringList sentenciasEsquema;

    // Run settings and flags.
    bool CorreoLibre = true;
    bool Inicializado = false;
    bool PostAutorizado = false;
    bool ModoBiometrico = false;
    bool LoginObligatorio = false;
    bool EsDomiciliaria = false;
    bool EsNominativa = false;
    bool DocObligatoria = true;
    bool ChequearBoleta = true;
    bool ImprimirConfP = false;
    int MaxContestaciones = 1;
    int ContadorMensajes = 0;
    QString DirEjecutable;
    QString VersionPrograma;

    // The reception timer; the main window's check box stops it.
    QTimer timerRecepcion;
    bool recepcionDeshabilitada = false;
    // A reception pass, set by the exchange subsystem.
    std::function<void()> RecibirCorreo;
    // Set while a pass the timer started runs: nobody asked for it, so what
    // stops it is told without a box.
    bool recepcionDelTemporizador = false;
    // What the answer handling reaches of the windows; empty ones do nothing
    // (headless runs).
    struct VentanasRespuestas {
        std::function<void(const QString& linea)> agregarReporte;  // one line to the activity report
        std::function<void()> mostrarReporte;                      // the report to the front
        std::function<void(const QString& archivo)> imprimirImagen;  // every page of an image file
        std::function<void()> imprimirContestacionP;  // the answer report of the current personal request
    } ventanasRespuestas;

    // The mail transport of creation step 11 and what makes it.
    std::function<std::unique_ptr<TSMime>()> fabricaCorreo;
    std::unique_ptr<TSMime> correo;

    // Tables.
    Dataset *sec, *org, *prov, *ped, *nac, *tdoc, *sexo, *prior, *pedp, *sup, *Est, *expp, *res,
        *usu, *estcent, *tdel, *tram, *amb, *carped, *url;
    // The memory table of the latest payment slip fetched from the central
    // unit: a temporary table of the store's connection, made on first use
    // (and again after the store was reopened). Empty until then.
    Dataset* PedBol = nullptr;
    // Makes, opens and empties it; false with the reason when it cannot.
    bool abrirPedBol(QString* error = nullptr);
    // Queries.
    Consulta *Cped, *CpedT, *qConsulta, *qSup;
    // Data sources.
    FuenteDatos *dsOrg, *dsPed, *DsPedp, *dsCped, *dsProv, *dsNac, *dsTdoc, *dsSexo, *dsprior,
        *DsSup, *DsEst, *dsExpp, *dsTdel, *dsCarped, *dsUrl, *dsUsu, *dstram, *dsqConsulta,
        *dsqSup;

    // Whether a request is being edited or inserted, or a record's post or
    // delete has its transaction open: a reception pass must not start.
    bool EdicionEnCurso() const;

    // Request files follow their row. A post or delete notes here, inside
    // its own transaction, what must happen to the files (a working copy
    // renamed to the request's file, a file deleted); it happens once the
    // row has committed, or at the next start when the process ended in
    // between. A refused or failed post takes the notes back with the row.
    // Call them only from a record rule that runs inside the transaction.
    bool moverAlConfirmar(const QString& copia, const QString& destino);
    bool borrarAlConfirmar(const QString& archivo);
    // Does what committed rows noted; false (shown) when a file could not be
    // moved: the note stays for the next attempt.
    bool AplicarArchivosPendientes();

    // Closes the store; `limpio` keeps a backup and notes the clean close.
    void cerrarAlmacen(bool limpio = true);

Q_SIGNALS:
    void reindexarTerminado();

private:
    void crearComponentes();
    void ChequearTabla(Dataset* t);
    void RestaurarMdx(Dataset* t);
    // Creates the table's missing indexes (not in `existentes`, upper-case
    // names) and drops the retired ones.
    void completarIndices(const DefTabla& def, const QSet<QString>& existentes);
    // `anchoViejo` kMasAngosto: any width below the new one.
    static constexpr int kMasAngosto = -1;
    bool ensancharCampo(const QString& tabla, const QString& campo, int anchoViejo, int anchoNuevo,
                        QString* error);
    void ticRecepcion();
    QString mensajeAlmacenDaniado(const QString& detalle) const;
    // Offers the backup of the last clean close; true when it was restored.
    // `detalle` is emptied once the operator has been told.
    bool recuperarCopia(QString& detalle);
    bool prepararArchivosPendientes();
    void rescatarCopiasDeTrabajo();
    void apartarHuerfanos(const QStringList& nombres);
    bool pedAlBorrar(Dataset& d);

    void migrarSecretos();
    // Tells the operator when the stored secrets cannot be read with this
    // folder's key (missing, unreadable, or another installation's).
    void avisarSecretosIlegibles();
    QString leerSecreto(const QString& clave, const QString& contexto);
    bool guardarSecreto(const QString& clave, const QString& contexto, const QString& valor);
    // The record rules, as the tables' events.
    void conectarReglas();
    void pedNewRecord(Dataset& d);
    static void pedAfterEdit(Dataset& d);
    void pedC_ORGChange(Dataset& d);
    bool pedBeforePost(Dataset& d);
    // The checks of the official request's rules that change nothing.
    bool ComprobarPedido(const Dataset& d, bool nuevo);
    // The same for personal requests.
    bool faltaPagoDomiciliario(const Dataset& d);
    bool tramiteDistintoDeBoleta(const Dataset& d);
    bool pedBeforeDelete(Dataset& d);
    bool orgBeforePost(Dataset& d);
    bool orgBeforeDelete(Dataset& d);
    bool supBeforeInsert();
    bool supBeforePost(Dataset& d);
    void conectarReglasP();
    void pedpNewRecord(Dataset& d);
    void pedpC_TRAMChange(Dataset& d);
    bool pedpBeforePost(Dataset& d);
    bool pedpAlBorrar(Dataset& d);

    QString carpeta_;
    Almacen almacen_;
    SecretosLocales secretos_;
    QList<Dataset*> tablas_;
    bool almacenDaniado_ = false;
    QString detalleDanio_;
    bool archivosPendientes_ = true;
    int flushRetenido_ = 0;
    QList<Dataset*> flushPendiente_;
};

}  // namespace kez
