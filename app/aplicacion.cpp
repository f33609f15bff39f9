#include "app/aplicacion.h"

#include "access/control_acceso.h"
#include "access/ui/tfadminusu.h"
#include "access/ui/ventanas_acceso.h"
#include "app/tfmenu.h"
#include "common/dialogos.h"
#include "imaging/escaner/ui/escaneo_pedido.h"
#include "imaging/escaner/ui/tfdigfich.h"
#include "imaging/escaner/ui/tfimgdig.h"
#include "imaging/escaner/ui/ttwainform.h"
#include "imaging/visor/tfverimg.h"
#include "store/tdm.h"
#include "store/ui/tfconfig.h"
#include "store/ui/tfpurgreg.h"
#include "windows/consultas/tfconsorg.h"
#include "windows/consultas/tfconsped.h"
#include "windows/consultas/tfconsulta.h"
#include "windows/consultas/tforg.h"
#include "windows/informes/rp_oficio.h"
#include "windows/oficial/tfped.h"
#include "windows/pedido/tfbped.h"
#include "windows/pedido/tfbusqdel.h"
#include "windows/pedido/tfsup.h"
#include "windows/reporte/tfreporte.h"

#include <QPushButton>

namespace kez {

struct Aplicacion::Ventanas {
    explicit Ventanas(Tdm& dm)
        : acceso(dm), menu(dm, {}), rpOficio(dm), FBusqDel(dm, &menu), FConfig(dm, &menu), FAdminUsu(dm, acceso, &menu),
          Fped(dm, {}, &menu), FOrg(dm, &menu), FVerImg(&menu), FConsOrg(dm, &menu), FPurgReg(dm, &menu),
          Fsup(dm, &menu), Freporte(&menu), Fbped(dm, &menu), TwainForm(&menu), FDigFich(TwainForm, &menu),
          FImgDig(TwainForm, &menu), FConsulta(dm, &menu), FConsPed(dm, &menu)
    {
    }
    ControlAcceso acceso;
    TFMenu menu;
    // In the order the program creates them.
    TrpOficio rpOficio;
    TFBusqDel FBusqDel;
    TFConfig FConfig;
    TFAdminUsu FAdminUsu;
    TFped Fped;
    TFOrg FOrg;
    TFVerImg FVerImg;
    TFConsOrg FConsOrg;
    TFPurgReg FPurgReg;
    TFsup Fsup;
    TFreporte Freporte;
    TFbped Fbped;
    // The settings window is made before the card and document windows that
    // use it, and so outlives them.
    TTwainForm TwainForm;
    TFDigFich FDigFich;
    TFImgDig FImgDig;
    TFConsulta FConsulta;
    TFConsPed FConsPed;
};

namespace {

// A window opened from another is owned by it while it shows, so it stays
// in front of it (and the opener in front of the main window afterwards).
template <class F>
auto desde(QDialog& ventana, QWidget* dueno, F&& abrir)
{
    QWidget* antes = ventana.parentWidget();
    ventana.setParent(dueno, ventana.windowFlags());
    struct Devolver {
        QDialog& v;
        QWidget* p;
        ~Devolver() { v.setParent(p, v.windowFlags()); }
    } devolver{ventana, antes};
    return abrir();
}

template <class W>
void mostrar(W& ventana)
{
    ventana.show();
    ventana.raise();
    ventana.activateWindow();
}
}  // namespace

Aplicacion::Aplicacion(Tdm& dm) : v_(std::make_unique<Ventanas>(dm))
{
    Ventanas& v = *v_;
    VentanasPedidoOficial oficial;
    oficial.Fsup = [&v] { desde(v.Fsup, &v.Fped, [&v] { return v.Fsup.exec(); }); };
    oficial.FBusqDel = [&v] { desde(v.FBusqDel, &v.Fped, [&v] { return v.FBusqDel.exec(); }); };
    oficial.Fbped = [&v, &dm] {
        v.Fbped.Tabla = dm.ped;
        desde(v.Fbped, &v.Fped, [&v] { return v.Fbped.exec(); });
    };
    oficial.FVerImg = [&v](const QString& archivo) {
        desde(v.FVerImg, &v.Fped, [&v, &archivo] { return v.FVerImg.Ver(archivo); });
    };
    oficial.rpOficio = [&v] { v.rpOficio.Preview(&v.Fped); };
    conectarEscaneoOficial(oficial, dm, v.Fped, v.FDigFich, v.FImgDig);
    v.Fped.setVentanas(oficial);
    v.FConsOrg.FOrg = &v.FOrg;
    // Personal requests stay out of the search until their window exists.
    VentanasConsulta consulta;
    consulta.Fped = [&v] { desde(v.Fped, &v.FConsulta, [&v] { return v.Fped.exec(); }); };
    v.FConsulta.setVentanas(consulta);
    v.FConsPed.Fped = [&v] { mostrar(v.Fped); };

    VentanasMenu menu;
    menu.SolicitarAcceso = [&v](const QString& sistema) { return SolicitarAcceso(v.acceso, sistema, &v.menu); };
    menu.usuarioActual = [&v] { return v.acceso.UsuarioActual; };
    menu.CambiarContrasena = [&v] { CambiarContrasena(v.acceso, &v.menu); };
    menu.FConfig = [&v] { v.FConfig.exec(); };
    menu.FAdminUsu = [&v] { mostrar(v.FAdminUsu); };
    menu.Fped = [&v] { mostrar(v.Fped); };
    menu.FOrg = [&v] { mostrar(v.FOrg); };
    menu.FConsOrg = [&v] { mostrar(v.FConsOrg); };
    menu.FConsulta = [&v] { mostrar(v.FConsulta); };
    menu.FConsPed = [&v] { mostrar(v.FConsPed); };
    menu.Freporte = [&v] { mostrar(v.Freporte); };
    menu.EstadoKorvatVisible = [&v](bool visible) { v.Fped.btEstKorvat->setVisible(visible); };
    menu.Purgar = [&v] {
        QString error;
        if (!v.FPurgReg.Purgar(&error))
            Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
    };
    v.menu.setVentanas(menu);
}

Aplicacion::~Aplicacion() = default;

TFMenu& Aplicacion::menu() { return v_->menu; }

}  // namespace kez
