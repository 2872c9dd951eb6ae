// The address of a connection's peer, for the host's front door (front.js), built with the
// host as peer_name.node. Node asks the kernel with getpeername(), which answers nothing once
// the peer has reset the connection; a client that resets at once has often done so before
// the host accepted its connection. The kernel still holds the address, and SO_PEERNAME reads
// it whatever the connection's state.
#include <node_api.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

// peerName(fd): the peer's address as Node writes it ("192.0.2.7", "2001:db8::7",
// "::ffff:192.0.2.7", "fe80::7%eth0"), or undefined when the socket has none.
static napi_value peer_name(napi_env env, napi_callback_info info) {
  napi_value result;
  napi_get_undefined(env, &result);
  size_t argc = 1;
  napi_value arg;
  int32_t fd;
  if (napi_get_cb_info(env, info, &argc, &arg, NULL, NULL) != napi_ok || argc < 1 ||
      napi_get_value_int32(env, arg, &fd) != napi_ok) {
    return result;
  }
  // The kernel refuses a buffer longer than the address it holds, and cuts one that is
  // shorter: an IPv6 address is asked for first.
  char text[INET6_ADDRSTRLEN + 1 + IF_NAMESIZE];
  struct sockaddr_in6 a6;
  socklen_t len = sizeof a6;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERNAME, &a6, &len) == 0 && len == sizeof a6 && a6.sin6_family == AF_INET6) {
    if (inet_ntop(AF_INET6, &a6.sin6_addr, text, INET6_ADDRSTRLEN) == NULL) return result;
    // A link-local address with the interface it came in on, as Node names it.
    char name[IF_NAMESIZE];
    if (IN6_IS_ADDR_LINKLOCAL(&a6.sin6_addr) && a6.sin6_scope_id != 0 && if_indextoname(a6.sin6_scope_id, name) != NULL) {
      strcat(text, "%");
      strcat(text, name);
    }
  } else {
    struct sockaddr_in a4;
    len = sizeof a4;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERNAME, &a4, &len) != 0 || len != sizeof a4 || a4.sin_family != AF_INET ||
        inet_ntop(AF_INET, &a4.sin_addr, text, sizeof text) == NULL) {
      return result;
    }
  }
  napi_create_string_utf8(env, text, NAPI_AUTO_LENGTH, &result);
  return result;
}

NAPI_MODULE_INIT() {
  napi_value fn;
  if (napi_create_function(env, "peerName", NAPI_AUTO_LENGTH, peer_name, NULL, &fn) != napi_ok ||
      napi_set_named_property(env, exports, "peerName", fn) != napi_ok) {
    return NULL;
  }
  return exports;
}
