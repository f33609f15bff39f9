#pragma once

namespace kez {

class Tdm;

// N official requests with an alias each, N personal requests and 1,000
// bodies, in one transaction.
void llenarAlmacen(Tdm& dm, int n);

}  // namespace kez
