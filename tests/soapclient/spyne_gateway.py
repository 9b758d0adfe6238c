"""A few operations of the gateway's contract served by spyne, a SOAP server
nobody here wrote: balance, GetAllInfo, REPORT, report and RECSMS_UTF8 under
the namespace given on the command line, on --address (127.0.0.1) and --port
(0: one the system picks). Prints "port N" once listening, or "busy" when the
port is taken; stops when its standard input closes or after --seconds (a
bound, so it never outlives a test)."""

import argparse
import logging
import sys
import threading
from wsgiref.simple_server import WSGIRequestHandler, make_server

from spyne import Application, ComplexModel, Integer, Long, Array, Unicode, rpc, ServiceBase
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication


def build(ns):
    class RegistryInfo(ComplexModel):
        __namespace__ = ns
        _type_info = [(name, Unicode) for name in (
            "RESULT", "REGISTRYCODE", "SERVICECODE", "BALANCE", "CREATEDATE",
            "REGISTRYSTATEID", "PRIORITY", "FIRSTREGISTRYDATE", "REGISTRYDATE", "AGENTID",
            "PRODUCTNAME", "DESTMOBILE", "FLAG", "REPLYCONTENT", "ISRETURN", "VERSION",
            "GRADE", "PARENT", "SUBSIDIARY", "ROLES", "BALSTATUS", "DISCOUNT")]

    class Body(ComplexModel):
        __namespace__ = ns
        _type_info = [(name, Unicode) for name in ("id", "recvtel", "sender", "content", "recdate")]

    class MOBody(ComplexModel):
        __namespace__ = ns
        _type_info = [(name, Unicode) for name in (
            "total_num", "this_num", "recvtel", "sender", "content", "recdate")]

    class Report(ComplexModel):
        __namespace__ = ns
        _type_info = [("result", Integer), ("total_num", Integer), ("bodys", Array(Body))]

    class Gateway(ServiceBase):
        @rpc(Unicode, Unicode, _returns=Unicode)
        def balance(ctx, sn, pwd):
            return "balance of %s: 88.25" % sn

        @rpc(Unicode, Unicode, _returns=RegistryInfo)
        def GetAllInfo(ctx, sn, pwd):
            return RegistryInfo(RESULT="0", REGISTRYCODE=sn, BALANCE="88.25",
                                PRODUCTNAME="\u4f20\u771f", DISCOUNT="0.9")

        @rpc(Unicode, Unicode, Long, _returns=Unicode)
        def report(ctx, sn, pwd, maxid):
            return "%d,01012345678,DELIVRD" % (maxid + 1)

        @rpc(Unicode, Unicode, _returns=Array(MOBody))
        def RECSMS_UTF8(ctx, sn, pwd):
            return [MOBody(total_num="1", this_num="1", recvtel="1065", sender="13900000000",
                           content="\u5df2\u6536\u5230", recdate="2026-12-16 05:10:00")]

        @rpc(Unicode, Unicode, Unicode, Integer, _returns=Report)
        def REPORT(ctx, sn, pwd, ext, node):
            items = [Body(id=str(node + i), recvtel="0101234567%d" % i, sender=ext,
                          content="DELIVRD", recdate="2026-12-16 05:0%d:00" % i)
                     for i in range(2)]
            return Report(result=0, total_num=len(items), bodys=items)

    return Application([Gateway], tns=ns, name="WebServiceSoap",
                       in_protocol=Soap11(validator="lxml"), out_protocol=Soap11())


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("namespace")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    logging.disable(logging.CRITICAL)
    try:
        server = make_server(args.address, args.port, WsgiApplication(build(args.namespace)),
                             handler_class=QuietHandler)
    except OSError:
        print("busy", flush=True)
        return
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    threading.Timer(args.seconds, server.shutdown).start()
    print("port %d" % server.server_port, flush=True)
    server.serve_forever(poll_interval=0.1)


if __name__ == "__main__":
    main()
